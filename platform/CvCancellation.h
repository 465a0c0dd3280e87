#pragma once
// Cancelling blocking work from another thread.
//
// A TCvCancellation belongs to one piece of work (one delivery). Cancel() may be called from any
// thread, any number of times. While a TCvCancellationScope makes it current on the thread doing
// the work, every wait of the socket transport on that thread (connect, reads, writes, the TLS
// handshake) and the wait for a mail program end at once with ECvCancelled "Aborted."; the
// connection is then closed by the error's usual path. Name resolution (getaddrinfo) cannot be
// interrupted and runs to its own end.

#include "platform/CvException.h"

#include <atomic>

CV_DECLARE_EXCEPTION(ECvCancelled, ECvException)

class TCvCancellation {
public:
    // Throws ECvException when the system cannot make the wake-up descriptor.
    TCvCancellation();
    ~TCvCancellation();
    TCvCancellation(const TCvCancellation&) = delete;
    TCvCancellation& operator=(const TCvCancellation&) = delete;

    void Cancel() noexcept;
    bool Cancelled() const noexcept { return FCancelled.load(); }
    // Throws ECvCancelled once cancelled.
    void Check() const;
    // A descriptor that polls readable once cancelled; for waits that poll other descriptors.
    int WaitHandle() const noexcept { return FEventFd; }

    // The cancellation current on the calling thread, or nullptr.
    static const TCvCancellation* Current() noexcept;

private:
    std::atomic<bool> FCancelled{false};
    int FEventFd = -1;
};

// Makes a cancellation current on this thread for the scope's lifetime (scopes nest).
class TCvCancellationScope {
public:
    explicit TCvCancellationScope(const TCvCancellation& ACancellation) noexcept;
    ~TCvCancellationScope();
    TCvCancellationScope(const TCvCancellationScope&) = delete;
    TCvCancellationScope& operator=(const TCvCancellationScope&) = delete;

private:
    const TCvCancellation* FPrevious;
};
