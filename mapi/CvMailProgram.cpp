#include "mapi/CvMailProgram.h"

#include "mapi/CvMailProgramErrorOutput.h"
#include "mapi/CvMailProgramText.h"
#include "platform/CvCancellation.h"
#include "platform/CvIOHandler.h"
#include "platform/CvSocketHandle.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void Fail(const QString& AWhat, int AError)
{
    throw ECvMailProgramError(AWhat + QLatin1Char(' ') + QString::fromLocal8Bit(strerror(AError)));
}

class TSpawnActions {
public:
    TSpawnActions() { posix_spawn_file_actions_init(&FActions); }
    ~TSpawnActions() { posix_spawn_file_actions_destroy(&FActions); }
    TSpawnActions(const TSpawnActions&) = delete;
    TSpawnActions& operator=(const TSpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &FActions; }

private:
    posix_spawn_file_actions_t FActions;
};

class TSpawnAttributes {
public:
    TSpawnAttributes() { posix_spawnattr_init(&FAttributes); }
    ~TSpawnAttributes() { posix_spawnattr_destroy(&FAttributes); }
    TSpawnAttributes(const TSpawnAttributes&) = delete;
    TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
    posix_spawnattr_t* Get() { return &FAttributes; }

private:
    posix_spawnattr_t FAttributes;
};

// The started program. Giving it up (an error on the way) kills it; it is always reaped.
class TChildProcess {
public:
    explicit TChildProcess(pid_t APid)
        : FPid(APid), FProcess(int(::syscall(SYS_pidfd_open, APid, 0)))
    {
    }
    ~TChildProcess()
    {
        if (FPid > 0)
            Stop();
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Becomes readable when the program ends, so waits can block instead of polling the process
    // table; -1 where the system has no process descriptors.
    int Descriptor() const { return FProcess.Get(); }
    // The program has ended (it is not reaped yet).
    bool Ended()
    {
        siginfo_t info{};
        FEnded = FEnded || (::waitid(P_PID, id_t(FPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                            info.si_pid == FPid);
        return FEnded;
    }
    // The wait status of the ended program.
    int Reap() noexcept
    {
        int status = 0;
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
        FPid = 0;
        return status;
    }
    // Kills the program; its wait status.
    int Stop() noexcept
    {
        ::kill(FPid, SIGKILL);
        return Reap();
    }

private:
    pid_t FPid;
    TCvSocketHandle FProcess;
    bool FEnded = false;
};

// The shorter of two poll timeouts, -1 meaning none.
int Shorter(int A, int B)
{
    if (A < 0)
        return B;
    return B < 0 ? A : std::min(A, B);
}

// Waits on the program (for its input to take bytes, for its end, for the time limit, for the
// thread's cancellation), reading its error output whenever there is some: the program never
// blocks on a full error pipe while this thread waits for it.
class TProgramWatch {
public:
    TProgramWatch(TChildProcess& AChild, TCvSocketHandle AErrors, const TCvDeadline& ADeadline)
        : FChild(AChild), FErrors(std::move(AErrors)), FDeadline(ADeadline)
    {
    }

    // One wait until AInput (-1: none) reports AEvents or an error, the program's end (when
    // AWatchEnd), ATickMs (-1: none) or the time limit; the input's events. Throws ECvCancelled.
    short Wait(int AInput, short AEvents, int ATickMs, bool AWatchEnd)
    {
        const TCvCancellation* cancellation = TCvCancellation::Current();
        if (cancellation)
            cancellation->Check();
        pollfd entries[4];
        nfds_t count = 0;
        entries[count++] = {AInput, AEvents, 0}; // poll skips a negative descriptor
        entries[count++] = {FErrors.Get(), POLLIN, 0};
        int timeout = Shorter(FDeadline.RemainingMs(), ATickMs);
        if (AWatchEnd && FChild.Descriptor() >= 0)
            entries[count++] = {FChild.Descriptor(), POLLIN, 0};
        else if (AWatchEnd)
            timeout = Shorter(timeout, 20);
        if (cancellation)
            entries[count++] = {cancellation->WaitHandle(), POLLIN, 0};
        if (::poll(entries, count, timeout) < 0) {
            if (errno != EINTR)
                Fail(QStringLiteral("The mail program could not be waited for."), errno);
            return 0;
        }
        if (entries[1].revents != 0)
            ReadErrors();
        if (cancellation)
            cancellation->Check();
        return entries[0].revents;
    }

    bool TimeLimitPassed() const { return FDeadline.Passed(); }
    // What is left in the error pipe, without waiting (the program has ended; a process it left
    // behind may still hold the pipe).
    void ReadRest()
    {
        while (FErrors.Valid() && !FOutput.Full() && ReadErrors()) {
        }
    }
    QString ErrorText() const { return FOutput.Text(); }

private:
    // One read; false when nothing more came.
    bool ReadErrors()
    {
        char buffer[16384];
        const ssize_t count = ::read(FErrors.Get(), buffer, sizeof buffer);
        if (count > 0) {
            FOutput.Add(QByteArrayView(buffer, count));
            return true;
        }
        if (count == 0 || (errno != EAGAIN && errno != EINTR))
            FErrors.Reset(); // the end of it, or nothing more to be had
        return false;
    }

    TChildProcess& FChild;
    TCvSocketHandle FErrors;
    const TCvDeadline& FDeadline;
    TCvMailProgramErrorOutput FOutput;
};

CV_DECLARE_EXCEPTION(ETimeLimitPassed, ECvMailProgramError)

// While it lives, SIGPIPE is blocked for this thread: a program that ends before reading all
// of its input makes the write fail with EPIPE instead of ending this process. A SIGPIPE raised
// meanwhile is taken off again before the old signal mask returns.
class TBrokenPipeSignalBlocked {
public:
    TBrokenPipeSignalBlocked()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        FWasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &FOldMask);
    }
    ~TBrokenPipeSignalBlocked()
    {
        if (FRaised && !FWasPending) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now{0, 0};
            while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
    }
    TBrokenPipeSignalBlocked(const TBrokenPipeSignalBlocked&) = delete;
    TBrokenPipeSignalBlocked& operator=(const TBrokenPipeSignalBlocked&) = delete;
    void NoteRaised() { FRaised = true; }

private:
    sigset_t FOldMask;
    bool FWasPending = false;
    bool FRaised = false;
};

std::vector<QByteArray> ArgumentBytes(const QString& AProgram, const QStringList& AArguments)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(AArguments.size()) + 1);
    bytes.push_back(QFile::encodeName(AProgram));
    for (const QString& argument : AArguments)
        bytes.push_back(argument.toUtf8());
    return bytes;
}

pid_t Spawn(const QString& AProgram, const QStringList& AArguments, int AInput, int AErrors)
{
    TSpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.Get(), AInput, STDIN_FILENO);
    posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), AErrors, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);
    // The program starts with an empty signal mask and the default broken-pipe action, whatever
    // this process has set for itself.
    TSpawnAttributes attributes;
    sigset_t none;
    sigemptyset(&none);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(attributes.Get(), &none);
    posix_spawnattr_setsigdefault(attributes.Get(), &pipe);
    posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<QByteArray> bytes = ArgumentBytes(AProgram, AArguments);
    std::vector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The C library reports a failed exec here too (missing file, no permission, no program).
    const int error =
        posix_spawn(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
    if (error != 0)
        throw ECvMailProgramNotStarted(QStringLiteral("mail program %1 could not be started: %2")
                                           .arg(AProgram, QString::fromLocal8Bit(strerror(error))));
    return pid;
}

// Both ends of a new pipe, closed on exec.
std::pair<TCvSocketHandle, TCvSocketHandle> MakePipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        Fail(QStringLiteral("The pipes to the mail program could not be made."), errno);
    return {TCvSocketHandle(ends[0]), TCvSocketHandle(ends[1])};
}

void SetNonBlocking(const TCvSocketHandle& AHandle)
{
    ::fcntl(AHandle.Get(), F_SETFL, ::fcntl(AHandle.Get(), F_GETFL) | O_NONBLOCK);
}

// The program's standard input as an I/O handler: every write goes to the pipe at once (the
// writer collects its bytes into blocks first), in the program's form of the message text.
// Once the program has stopped reading, the rest is dropped.
class TProgramInput final : public TCvIOHandler {
public:
    TProgramInput(const TCvSocketHandle& APipe, TChildProcess& AChild, TProgramWatch& AWatch,
                  TBrokenPipeSignalBlocked& VBlocked)
        : FPipe(APipe), FChild(AChild), FWatch(AWatch), FBlocked(VBlocked)
    {
        Open();
    }

    // After the last write: waits until the program has read every byte still in the pipe. True
    // when it has; false when it stopped reading or ended first. Throws ETimeLimitPassed.
    bool TakenWhole()
    {
        int tick = 1;
        while (!FStopped) {
            int unread = 0;
            // Unreadable counts as read: the careful side, as the message may then have gone.
            if (::ioctl(FPipe.Get(), FIONREAD, &unread) != 0 || unread == 0)
                return true;
            if (FChild.Ended())
                return false;
            if (FWatch.TimeLimitPassed())
                throw ETimeLimitPassed(QStringLiteral("The mail program did not read its input."));
            // No event tells a writer that a pipe is empty: look again after a short while.
            if (FWatch.Wait(FPipe.Get(), 0, tick, true) & (POLLERR | POLLHUP))
                return false; // nobody reads any more
            tick = std::min(tick * 2, 50);
        }
        return false;
    }

protected:
    void WriteDirect(const char* AData, qsizetype ALength) override
    {
        FText.clear();
        FConverter.Convert(QByteArrayView(AData, ALength), FText);
        qsizetype done = 0;
        while (!FStopped && done < FText.size()) {
            const ssize_t written =
                ::write(FPipe.Get(), FText.constData() + done, size_t(FText.size() - done));
            if (written > 0) {
                done += written;
            } else if (errno == EPIPE) {
                FBlocked.NoteRaised();
                FStopped = true;
            } else if (errno == EAGAIN) {
                // Its end is not watched here: a process it started may still be reading.
                FWatch.Wait(FPipe.Get(), POLLOUT, -1, false);
                if (FWatch.TimeLimitPassed())
                    throw ETimeLimitPassed(
                        QStringLiteral("The mail program did not read its input in time."));
            } else if (errno != EINTR) {
                Fail(QStringLiteral("The message could not be handed to the mail program."), errno);
            }
        }
    }
    qsizetype ReadFromSource(char*, qsizetype, const TCvDeadline&) override
    {
        throw ECvMailProgramError(QStringLiteral("The mail program's input cannot be read."));
    }

private:
    const TCvSocketHandle& FPipe;
    TChildProcess& FChild;
    TProgramWatch& FWatch;
    TBrokenPipeSignalBlocked& FBlocked;
    TCvMailProgramText FConverter;
    QByteArray FText; // one block in the program's form
    bool FStopped = false;
};

// Waits for the program's end; false when the time limit passed first.
bool WaitForEnd(TChildProcess& AChild, TProgramWatch& AWatch)
{
    while (!AChild.Ended()) {
        if (AWatch.TimeLimitPassed())
            return false;
        AWatch.Wait(-1, 0, -1, true);
    }
    return true;
}

TCvMailProgramRun RunOf(int AWaitStatus)
{
    TCvMailProgramRun run;
    if (WIFEXITED(AWaitStatus)) {
        run.Status = WEXITSTATUS(AWaitStatus);
    } else {
        run.End = TCvMailProgramRun::TEnd::Signalled;
        run.Status = WIFSIGNALED(AWaitStatus) ? WTERMSIG(AWaitStatus) : 0;
    }
    return run;
}

} // namespace

TCvMailProgramRun CvRunMailProgram(const QString& AProgram, const QStringList& AArguments,
                                   const TCvMailProgramInput& AWriteInput, int ATimeLimitMs)
{
    const TCvDeadline deadline = TCvDeadline::After(ATimeLimitMs);
    auto [readEnd, writeEnd] = MakePipe();
    auto [errorsRead, errorsWrite] = MakePipe();
    // Made after the pipes, so an error while writing kills the program before its input ends.
    TChildProcess child(Spawn(AProgram, AArguments, readEnd.Get(), errorsWrite.Get()));
    readEnd.Reset();
    errorsWrite.Reset();
    SetNonBlocking(writeEnd);
    SetNonBlocking(errorsRead);
    TProgramWatch watch(child, std::move(errorsRead), deadline);
    bool taken = false;
    bool inTime = true;
    try {
        TBrokenPipeSignalBlocked blocked;
        TProgramInput input(writeEnd, child, watch, blocked);
        AWriteInput(input);
        taken = input.TakenWhole();
    } catch (const ETimeLimitPassed&) {
        inTime = false;
    }
    writeEnd.Reset();
    inTime = inTime && WaitForEnd(child, watch);
    TCvMailProgramRun run = RunOf(inTime ? child.Reap() : child.Stop());
    if (!inTime)
        run.End = TCvMailProgramRun::TEnd::TimeLimit;
    run.InputTaken = taken;
    watch.ReadRest();
    run.ErrorOutput = watch.ErrorText();
    return run;
}
