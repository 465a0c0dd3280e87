/*
 * Signals cancellation in two ways: a flag for code that checks between steps, and a descriptor
 * that wakes code blocked in a poll. A thread-local pointer lets waits find the current
 * cancellation without having it passed down.
 */
#include "platform/CvCancellation.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

thread_local const TCvCancellation* CurrentCancellation = nullptr;

} // namespace

TCvCancellation::TCvCancellation() : FEventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (FEventFd < 0)
        throw ECvException(QStringLiteral("Cannot make a wake-up descriptor: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

TCvCancellation::~TCvCancellation()
{
    ::close(FEventFd);
}

void TCvCancellation::Cancel() noexcept
{
    // Only the first call goes on to write. The flag is set before that, so a thread woken by the
    // descriptor already sees it.
    if (FCancelled.exchange(true))
        return;
    const std::uint64_t one = 1;
    // The counter cannot overflow with one write; a failure would only mean it is already set.
    [[maybe_unused]] const ssize_t written = ::write(FEventFd, &one, sizeof one);
}

void TCvCancellation::Check() const
{
    if (Cancelled())
        throw ECvCancelled(QStringLiteral("Aborted."));
}

const TCvCancellation* TCvCancellation::Current() noexcept
{
    return CurrentCancellation;
}

TCvCancellationScope::TCvCancellationScope(const TCvCancellation& ACancellation) noexcept
    : FPrevious(CurrentCancellation)
{
    CurrentCancellation = &ACancellation;
}

TCvCancellationScope::~TCvCancellationScope()
{
    // Restoring the outer pointer makes nesting work, provided scopes end in reverse order on
    // their own thread.
    CurrentCancellation = FPrevious;
}
