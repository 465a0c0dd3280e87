#include "platform/CvSocketHandle.h"

#include "platform/CvCancellation.h"
#include "platform/CvSocketError.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <utility>

TCvDeadline TCvDeadline::After(int AMilliseconds)
{
    TCvDeadline deadline;
    if (AMilliseconds > 0) {
        deadline.FInfinite = false;
        deadline.FAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    }
    return deadline;
}

int TCvDeadline::RemainingMs() const
{
    if (FInfinite)
        return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(FAt - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

TCvSocketHandle::TCvSocketHandle(TCvSocketHandle&& AOther) noexcept
    : FDescriptor(std::exchange(AOther.FDescriptor, -1))
{
}

TCvSocketHandle& TCvSocketHandle::operator=(TCvSocketHandle&& AOther) noexcept
{
    if (this != &AOther)
        Reset(std::exchange(AOther.FDescriptor, -1));
    return *this;
}

void TCvSocketHandle::Reset(int ADescriptor) noexcept
{
    if (FDescriptor >= 0)
        ::close(FDescriptor);
    FDescriptor = ADescriptor;
}

bool TCvSocketHandle::WaitFor(short AEvents, const TCvDeadline& ADeadline) const
{
    const TCvCancellation* cancellation = TCvCancellation::Current();
    for (;;) {
        if (cancellation)
            cancellation->Check();
        pollfd entries[2] = {{FDescriptor, AEvents, 0},
                             {cancellation ? cancellation->WaitHandle() : -1, POLLIN, 0}};
        const int result = ::poll(entries, cancellation ? 2 : 1, ADeadline.RemainingMs());
        if (result > 0 && entries[0].revents != 0)
            return true;
        if (result == 0)
            return false;
        if (result < 0 && errno != EINTR)
            CvTransportErrors::RaiseSocketError(errno);
    }
}
