/*
 * Carries a signal out of its handler into the Qt event loop through a socket pair: the handler
 * writes a byte, the notifier wakes the loop, and Drain empties the socket and runs the callback.
 * The write end is file-wide because a handler receives no object pointer.
 */
#include "platform/ui/CvTerminationSignals.h"

#include "platform/CvException.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> WatchedSignals = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t WriteFd = -1;
// Same index as WatchedSignals; the destructor puts these back.
std::array<struct sigaction, WatchedSignals.size()> PreviousActions;

extern "C" void OnTerminationSignal(int)
{
    // The handler may interrupt code that is about to read errno, and write() can change it.
    const int SavedErrno = errno;
    const char Byte = 1;
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t Written = ::write(WriteFd, &Byte, 1);
    errno = SavedErrno;
}

void SetNonBlocking(int AFd)
{
    ::fcntl(AFd, F_SETFL, ::fcntl(AFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(AFd, F_SETFD, FD_CLOEXEC);
}

} // namespace

TCvTerminationSignals::TCvTerminationSignals(std::function<void()> AOnSignal)
    : FOnSignal(std::move(AOnSignal))
{
    int Fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, Fds) != 0)
        throw ECvException(QStringLiteral("Cannot watch for termination signals: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // A blocking write end could hang the handler on a full buffer; a blocking read end would hang
    // Drain once it is empty.
    SetNonBlocking(Fds[0]);
    SetNonBlocking(Fds[1]);
    // Both ends and the notifier exist before the handlers are installed, so the first signal
    // already has somewhere to go.
    WriteFd = Fds[0];
    FReadFd = Fds[1];
    FNotifier = std::make_unique<QSocketNotifier>(FReadFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });

    struct sigaction Action = {};
    Action.sa_handler = OnTerminationSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (std::size_t I = 0; I < WatchedSignals.size(); ++I)
        ::sigaction(WatchedSignals[I], &Action, &PreviousActions[I]);
}

TCvTerminationSignals::~TCvTerminationSignals()
{
    // Handlers go first, so that no signal writes to a closed descriptor.
    for (std::size_t I = 0; I < WatchedSignals.size(); ++I)
        ::sigaction(WatchedSignals[I], &PreviousActions[I], nullptr);
    // The notifier must stop watching before its descriptor is closed.
    FNotifier.reset();
    ::close(WriteFd);
    WriteFd = -1;
    ::close(FReadFd);
}

void TCvTerminationSignals::Drain()
{
    char Buffer[64];
    // Signals that arrive close together merge: three waiting bytes are read at once, the next
    // read fails, and the callback runs once.
    while (::read(FReadFd, Buffer, sizeof Buffer) > 0) {
    }
    if (FOnSignal)
        FOnSignal();
}
