// corvelle-deliver killed (SIGKILL) in the wait after two of five deliveries, then run again,
// against aiosmtpd: the same command resumes the run in its folder, so that each recipient gets
// the message once; a run folder that cannot be read whole stops the tool before it sends;
// --new-run sends to the whole list on purpose; a run of another list is left alone.

#include "CvMessageDescription.h"
#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"

#include "tests/support/CvShellQuoted.h"
#include "tests/support/CvTestFolder.h"
#include "tests/support/CvWaitUntil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

const QStringList Recipients = {"r1@example.org", "r2@example.org", "r3@example.org",
                                "r4@example.org", "r5@example.org"};

class DeliverResumeTest : public ::testing::Test, protected TCvTestFolder {
protected:
    DeliverResumeTest()
    {
        WriteFile("job.txt", "sender=news@club.example\nsubject=Monthly news\n");
        WriteFile("body.txt", "Hello.\n");
        WriteFile("list.txt", Recipients.join('\n').toUtf8() + '\n');
        WriteFile("four.txt", Recipients.mid(0, 4).join('\n').toUtf8() + '\n');
    }

    // The tool over AList with a delay of 2 s, recorded under ARuns, and AOptions.
    QByteArray Command(const QString& ARuns, const QString& AList = "list.txt",
                       const QByteArray& AOptions = {}) const
    {
        return CommandTo(FServer.Port(), ARuns, AList, AOptions);
    }
    // The same to the server at APort.
    QByteArray CommandTo(quint16 APort, const QString& ARuns, const QString& AList = "list.txt",
                         const QByteArray& AOptions = {}) const
    {
        return CORVELLE_DELIVER " --host 127.0.0.1 --port " + QByteArray::number(APort) +
               " --job " + CvShellQuoted(Path("job.txt")) + " --body " +
               CvShellQuoted(Path("body.txt")) + " --recipients " + CvShellQuoted(Path(AList)) +
               " --delay 2 --journal " + CvShellQuoted(Path(ARuns)) + ' ' + AOptions;
    }
    // The tool over list.txt into ARuns, killed in the wait after its second delivery.
    void KillAfterTwo(const QString& ARuns)
    {
        const int before = FServer.StoredCount();
        const QByteArray script = "exec " + Command(ARuns) + " >/dev/null 2>&1";
        const char* argv[] = {"/bin/sh", "-c", script.constData(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ),
                  0);
        ASSERT_TRUE(CvWaitUntil([&] { return FServer.StoredCount() >= before + 2; }, 30000));
        QThread::msleep(700); // into the wait after the second delivery, its outcome recorded
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(FServer.StoredCount(), before + 2);
    }
    // The "to" of each message the server stored from the AFirst-th on, in order of arrival.
    QStringList ReceivedFrom(int AFirst) const
    {
        QStringList received;
        for (int i = AFirst; i <= FServer.StoredCount(); ++i)
            received << CvDescribeMessage(FServer.StoredPath(i))["to"].toString();
        return received;
    }
    QStringList RunFolders(const QString& ARuns) const
    {
        return QDir(Path(ARuns)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    bool Ended(const QString& ARuns, const QString& AFolder) const
    {
        return CvReadLines(QDir(Path(ARuns)).filePath(AFolder + "/journal.csv"))
                   .filter(",,,ended,")
                   .size() == 1;
    }

    TDeliveryTestServer FServer{TDeliveryServerKind::Plain};
};

// Rows: what happens to the killed run before the second command, and that command's list and
// options; the expectations follow from the two deliveries before the kill.
TEST_F(DeliverResumeTest, TheSecondCommandAfterAKill)
{
    const auto none = [](const QString&) {};
    const struct {
        const char* Case;
        std::function<void(const QString&)> Damage; // gets the killed run's folder
        QString List;
        QByteArray Options;
        int Status;
        QStringList Received; // by the second command
        QStringList Folders;  // "old": the killed run's, "new": one made by the second command
        bool OldEnded;
        const char* Says; // a pattern of the output
    } rows[] = {
        {"the same command resumes: r3 to r5 once",
         none,
         "list.txt",
         "",
         0,
         Recipients.mid(2),
         {"old"},
         true,
         R"(^The mailing run "Monthly news" started .* was interrupted after 2 of 5 )"
         R"(recipients\. Resuming it\.\n.*5 / 5 was sent\.)"},
        {"a folder that cannot be read: nothing sent",
         [](const QString& AFolder) { QFile::remove(AFolder + "/job.ini"); },
         "list.txt",
         "",
         1,
         {},
         {"old"},
         false,
         "The interrupted run of .* cannot be resumed: .*job\\.ini.* Move the folder .*--new-run"},
        {"--new-run sends to all five on purpose",
         none,
         "list.txt",
         "--new-run",
         0,
         Recipients,
         {"old", "new"},
         true,
         "5 / 5 was sent\\."},
        {"a run over another list leaves it alone",
         none,
         "four.txt",
         "",
         0,
         Recipients.mid(0, 4),
         {"old", "new"},
         false,
         "4 / 4 was sent\\."},
    };
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Case);
        const QString runs = "runs" + QString::number(++row);
        ASSERT_NO_FATAL_FAILURE(KillAfterTwo(runs));
        const QString old = RunFolders(runs).value(0);
        r.Damage(QDir(Path(runs)).filePath(old));
        const int first = FServer.StoredCount() + 1;

        const TCvCommandResult result = CvRunCommand(Command(runs, r.List, r.Options));
        EXPECT_EQ(result.ExitStatus, r.Status) << result.Output.toStdString();
        EXPECT_TRUE(QRegularExpression(r.Says, QRegularExpression::DotMatchesEverythingOption)
                        .match(result.Output)
                        .hasMatch())
            << result.Output.toStdString();
        EXPECT_EQ(ReceivedFrom(first), r.Received);
        const QStringList folders = RunFolders(runs);
        ASSERT_EQ(folders.size(), r.Folders.size());
        EXPECT_EQ(folders.first(), old);
        EXPECT_EQ(Ended(runs, old), r.OldEnded);
        if (folders.size() == 2) {
            EXPECT_TRUE(Ended(runs, folders.last()));
        }
    }
}

// The server goes away after the first delivery: the tool stops with status 3 and leaves the run
// unfinished. Given again, pointed at a server that answers (the mended command's own port),
// the command resumes it: the recipient the stop failed is tried again, the first is not sent to
// again, and the one folder ends.
TEST_F(DeliverResumeTest, ARunStoppedByAFailureIsResumedByTheMendedCommand)
{
    auto gone = std::make_unique<TDeliveryTestServer>(TDeliveryServerKind::Plain);
    ASSERT_NE(gone->Port(), 0);
    const QByteArray script =
        "exec " + CommandTo(gone->Port(), "runs", "list.txt", "--no-reuse") + " >/dev/null 2>&1";
    const char* argv[] = {"/bin/sh", "-c", script.constData(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ASSERT_TRUE(CvWaitUntil([&] { return gone->StoredCount() == 1; }, 30000));
    gone.reset(); // in the delay before the second delivery
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    ASSERT_EQ(RunFolders("runs").size(), 1);
    const QString folder = RunFolders("runs")[0];
    EXPECT_FALSE(Ended("runs", folder)) << "left to be resumed";

    const TCvCommandResult result = CvRunCommand(Command("runs"));
    EXPECT_EQ(result.ExitStatus, 0) << result.Output.toStdString();
    EXPECT_TRUE(result.Output.contains("was interrupted after 1 of 5 recipients. Resuming it."))
        << result.Output.toStdString();
    EXPECT_EQ(ReceivedFrom(1), Recipients.mid(1));
    EXPECT_EQ(RunFolders("runs"), QStringList({folder}));
    EXPECT_TRUE(Ended("runs", folder));
}

} // namespace
