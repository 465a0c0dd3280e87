#pragma once
// An owned socket descriptor, and waiting on it until a deadline.

#include "platform/CvDeadline.h"

class TCvSocketHandle {
public:
    TCvSocketHandle() = default;
    explicit TCvSocketHandle(int ADescriptor) : FDescriptor(ADescriptor) {}
    TCvSocketHandle(TCvSocketHandle&& AOther) noexcept;
    TCvSocketHandle& operator=(TCvSocketHandle&& AOther) noexcept;
    TCvSocketHandle(const TCvSocketHandle&) = delete;
    TCvSocketHandle& operator=(const TCvSocketHandle&) = delete;
    ~TCvSocketHandle() { Reset(); }

    int Get() const { return FDescriptor; }
    bool Valid() const { return FDescriptor >= 0; }
    // Closes the current descriptor (if any) and takes ADescriptor.
    void Reset(int ADescriptor = -1) noexcept;

    // Waits until poll reports AEvents (or an error or hang-up, which the next call on the
    // socket will report). False when ADeadline passed first. Throws ECvSocketError, and
    // ECvCancelled when the thread's current cancellation (CvCancellation.h) is or becomes set.
    bool WaitFor(short AEvents, const TCvDeadline& ADeadline) const;

private:
    int FDescriptor = -1;
};
