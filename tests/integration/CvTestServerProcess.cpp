/*
 * Runs helper programs for the integration tests and reads the files they leave. A server is
 * spawned with its standard output on a pipe, and the first line it prints is taken as its port. A
 * failed start is recorded as a test failure without throwing, so the test body goes on. Asking
 * for a certificate path also points SSL_CERT_FILE at the test authority, so do that before a
 * client verifies a server.
 */
#include "CvTestServerProcess.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int StartupTimeoutMs = 30000;

// The timeout applies to each byte, not to the whole line. On timeout, error or end of file the
// text so far is returned, possibly empty.
QByteArray ReadFirstLine(int AFd)
{
    QByteArray line;
    for (;;) {
        pollfd entry{AFd, POLLIN, 0};
        if (::poll(&entry, 1, StartupTimeoutMs) <= 0)
            return line;
        char c = 0;
        if (::read(AFd, &c, 1) != 1 || c == '\n')
            return line;
        line += c;
    }
}

} // namespace

TCvTestServerProcess::TCvTestServerProcess(const QStringList& AArguments)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Owns the bytes that argv points into, so it must outlive the posix_spawn call.
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& argument : AArguments)
        storage.push_back(argument.toLocal8Bit());
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int result = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end is closed by now, so a server that exits early gives end of file
    // instead of a 30 s wait.
    FOutput = pipeFds[0];
    if (result != 0) {
        FPid = -1;
        ADD_FAILURE() << "cannot start " << argv[0];
        return;
    }
    FPort = quint16(ReadFirstLine(FOutput).trimmed().toUInt());
    if (FPort == 0)
        ADD_FAILURE() << "the test server did not report its port";
}

TCvTestServerProcess::~TCvTestServerProcess()
{
    Stop();
}

// Waits without a limit for the child to exit. Both fields go back to -1, so the destructor can
// call this again after a test did.
void TCvTestServerProcess::Stop()
{
    if (FPid > 0) {
        ::kill(FPid, SIGTERM);
        int status = 0;
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
    }
    if (FOutput >= 0) {
        ::close(FOutput);
        FOutput = -1;
    }
}

QString CvIntegrationFile(const QString& AName)
{
    return QStringLiteral(CORVELLE_INTEGRATION_DIR "/") + AName;
}

QString CvTestPkiFile(const QString& AName)
{
    // Built on the first call only; the directory lasts until the program ends.
    static const std::unique_ptr<QTemporaryDir> pki = [] {
        auto dir = std::make_unique<QTemporaryDir>();
        const QByteArray command = "/bin/sh '" +
                                   CvIntegrationFile("make_test_pki.sh").toLocal8Bit() + "' '" +
                                   dir->path().toLocal8Bit() + "'";
        if (std::system(command.constData()) != 0)
            ADD_FAILURE() << "cannot make the test certificates";
        ::setenv("SSL_CERT_FILE", (dir->path() + "/ca.pem").toLocal8Bit().constData(), 1);
        return dir;
    }();
    return pki->path() + u'/' + AName;
}

QByteArray CvReadFile(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList CvReadLines(const QString& APath)
{
    // "a\nb\n" splits into "a", "b" and "", and the last is dropped; a missing or empty file gives
    // no lines.
    QStringList lines = QString::fromLatin1(CvReadFile(APath)).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TCvCommandResult CvRunCommand(const QByteArray& ACommand)
{
    TCvCommandResult result;
    FILE* pipe = ::popen((ACommand + " 2>&1").constData(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << ACommand.constData();
        return result;
    }
    QByteArray output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, qsizetype(n));
    const int status = ::pclose(pipe);
    // A shell that exits with 3 gives 3; one ended by a signal gives -1.
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Output = QString::fromUtf8(output);
    return result;
}
