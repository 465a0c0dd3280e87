/*
 * Moves ownership of a descriptor between handles, closes it, and waits on it with poll while also
 * watching the thread's cancellation.
 */
#include "platform/CvSocketHandle.h"

#include "platform/CvCancellation.h"
#include "platform/CvSocketError.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <utility>

TCvSocketHandle::TCvSocketHandle(TCvSocketHandle&& AOther) noexcept
    : FDescriptor(std::exchange(AOther.FDescriptor, -1))
{
}

TCvSocketHandle& TCvSocketHandle::operator=(TCvSocketHandle&& AOther) noexcept
{
    // The source gives up its descriptor before this handle closes its own, so two handles never
    // own the same one.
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
        // Checked in every round: when only the cancellation entry wakes poll, the loop comes back
        // here.
        if (cancellation)
            cancellation->Check();
        pollfd entries[2] = {{FDescriptor, AEvents, 0},
                             {cancellation ? cancellation->WaitHandle() : -1, POLLIN, 0}};
        // The remaining time is asked anew each round, so interrupted waits do not extend the
        // deadline.
        const int result = ::poll(entries, cancellation ? 2 : 1, ADeadline.RemainingMs());
        if (result > 0 && entries[0].revents != 0)
            return true;
        if (result == 0)
            return false;
        if (result < 0 && errno != EINTR)
            CvTransportErrors::RaiseSocketError(errno);
    }
}
