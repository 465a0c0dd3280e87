#pragma once
// An owned socket descriptor, and waiting on it until a deadline.

#include <chrono>

// A point in time after which a wait gives up, or none.
class TCvDeadline {
public:
    // AMilliseconds <= 0: no deadline.
    static TCvDeadline After(int AMilliseconds);
    static TCvDeadline Never() { return TCvDeadline(); }

    bool Infinite() const { return FInfinite; }
    // -1 without deadline; otherwise the milliseconds left, 0 once passed.
    int RemainingMs() const;

private:
    bool FInfinite = true;
    std::chrono::steady_clock::time_point FAt;
};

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
