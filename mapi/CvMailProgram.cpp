#include "mapi/CvMailProgram.h"

#include "mapi/CvMailProgramText.h"
#include "platform/CvIOHandler.h"
#include "platform/CvSocketHandle.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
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
    explicit TChildProcess(pid_t APid) : FPid(APid) {}
    ~TChildProcess()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGKILL);
        Reap();
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Waits until the program has ended or ADeadline has passed; the wait status, or throws.
    int Wait(const TCvDeadline& ADeadline)
    {
        if (!WaitForExit(ADeadline))
            throw ECvMailProgramError(
                QStringLiteral("The mail program did not finish in time and was stopped."));
        const int status = Reap();
        FPid = 0;
        return status;
    }

private:
    bool WaitForExit(const TCvDeadline& ADeadline)
    {
        // A process descriptor becomes readable when the process ends, so the wait can block
        // with a deadline instead of polling the process table.
        const TCvSocketHandle process(int(::syscall(SYS_pidfd_open, FPid, 0)));
        if (process.Valid())
            return process.WaitFor(POLLIN, ADeadline);
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, id_t(FPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == FPid)
                return true;
            if (ADeadline.RemainingMs() == 0)
                return false;
            const timespec pause{0, 20'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }

    int Reap() noexcept
    {
        int status = 0;
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    pid_t FPid;
};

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

pid_t Spawn(const QString& AProgram, const QStringList& AArguments, int AInput)
{
    TSpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.Get(), AInput, STDIN_FILENO);
    posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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
    const int error =
        posix_spawn(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
    if (error != 0)
        Fail(QStringLiteral("The mail program could not be started."), error);
    return pid;
}

// The program's standard input as an I/O handler: every write goes to the pipe at once (the
// writer collects its bytes into blocks first), in the program's form of the message text.
// Once the program has stopped reading, the rest is dropped.
class TProgramInput final : public TCvIOHandler {
public:
    TProgramInput(const TCvSocketHandle& APipe, const TCvDeadline& ADeadline,
                  TBrokenPipeSignalBlocked& VBlocked)
        : FPipe(APipe), FDeadline(ADeadline), FBlocked(VBlocked)
    {
        Open();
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
                if (!FPipe.WaitFor(POLLOUT, FDeadline))
                    throw ECvMailProgramError(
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
    const TCvDeadline& FDeadline;
    TBrokenPipeSignalBlocked& FBlocked;
    TCvMailProgramText FConverter;
    QByteArray FText; // one block in the program's form
    bool FStopped = false;
};

int ExitStatus(int AWaitStatus)
{
    if (WIFEXITED(AWaitStatus))
        return WEXITSTATUS(AWaitStatus);
    throw ECvMailProgramError(QStringLiteral("The mail program was ended by signal %1.")
                                  .arg(WIFSIGNALED(AWaitStatus) ? WTERMSIG(AWaitStatus) : 0));
}

} // namespace

int CvRunMailProgram(const QString& AProgram, const QStringList& AArguments,
                     const TCvMailProgramInput& AWriteInput, int ATimeLimitMs)
{
    const TCvDeadline deadline = TCvDeadline::After(ATimeLimitMs);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        Fail(QStringLiteral("The mail program could not be started."), errno);
    TCvSocketHandle readEnd(ends[0]);
    TCvSocketHandle writeEnd(ends[1]);
    // Made after the pipe, so an error while writing kills the program before its input ends.
    TChildProcess child(Spawn(AProgram, AArguments, readEnd.Get()));
    readEnd.Reset();
    ::fcntl(writeEnd.Get(), F_SETFL, ::fcntl(writeEnd.Get(), F_GETFL) | O_NONBLOCK);
    {
        TBrokenPipeSignalBlocked blocked;
        TProgramInput input(writeEnd, deadline, blocked);
        AWriteInput(input);
    }
    writeEnd.Reset();
    return ExitStatus(child.Wait(deadline));
}
