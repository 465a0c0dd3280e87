// A run whose program is killed (SIGKILL) in the wait after two of five recipients, then started
// again: the window asks to resume, and every recipient gets the message exactly once; also when
// corvelle-deliver recorded a run of another message into the same runs folder in between, and
// for a personalised message, each of whose recipients gets it filled from their own fields.

#include "mailing/settings/SettingsFile.h"
#include "platform/CvIniFile.h"

#include "CvMessageDescription.h"
#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"

#include "tests/support/CvWaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It stands outside the unnamed namespace because it
// has to refer to the C library's variable.
extern char** environ;

namespace {

// The order counts: the final check compares the stored messages with this list position by
// position.
const QStringList Recipients = {"r1@example.org", "r2@example.org", "r3@example.org",
                                "r4@example.org", "r5@example.org"};

// The window host with HOME and the XDG folders in AHome, its output in AOutput. The runtime
// folder too: without one Qt would make /tmp/runtime-<user> and leave it there.
pid_t StartHost(const QString& AHome, const QStringList& AArguments, const QString& AOutput)
{
    QStringList environment{"QT_QPA_PLATFORM=offscreen"};
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        environment << QString::fromLatin1(name) + u'=' + AHome;
    for (char** variable = environ; *variable; ++variable) {
        const QString entry = QString::fromLocal8Bit(*variable);
        const QString name = entry.section(u'=', 0, 0);
        if (name != "HOME" && !name.startsWith("XDG_") && name != "QT_QPA_PLATFORM")
            environment << entry;
    }
    std::vector<QByteArray> storage;
    std::vector<char*> argv, envp;
    for (const QString& argument : QStringList{CORVELLE_WINDOW_HOST} + AArguments)
        storage.push_back(argument.toLocal8Bit());
    const size_t argumentCount = storage.size();
    for (const QString& entry : environment)
        storage.push_back(entry.toLocal8Bit());
    for (size_t i = 0; i < storage.size(); ++i)
        (i < argumentCount ? argv : envp).push_back(storage[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray output = AOutput.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        ADD_FAILURE() << "cannot start the window host";
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Blocks until the child ends and returns the raw wait status, which the caller takes apart with
// WIFSIGNALED or WIFEXITED. The exit code is not the plain value.
int WaitForExit(pid_t APid)
{
    int status = 0;
    ::waitpid(APid, &status, 0);
    return status;
}

class ResumeAfterKillTest : public ::testing::Test {
protected:
    // The window's settings (an SMTP route to the test server, the five recipients, 3 s delay,
    // then what AAdjust changes) in FHome; Start is pressed and the window killed in the wait
    // after two deliveries.
    void KillMidRun(const std::function<void(TMainSettings&)>& AAdjust = {})
    {
        ASSERT_NE(FServer.Port(), 0);
        TMainSettings settings;
        settings.Sender = "sender@example.org";
        settings.Subject = "Resumed";
        settings.Body = {"Hello."};
        settings.Recipients = Recipients;
        settings.SendIntervalSec = 3;
        settings.UseMapi = false;
        settings.UseSmtp = true;
        settings.SmtpHost = "127.0.0.1";
        settings.SmtpPort = QString::number(FServer.Port());
        settings.SmtpExplicitTls = false;
        // The kill finds a connection kept for the next recipient.
        settings.SmtpReuseConnection = true;
        if (AAdjust)
            AAdjust(settings);
        TCvIniFile file(QDir(FHome.path())
                            .filePath(QFileInfo(CORVELLE_WINDOW_HOST).fileName() + "settings.ini"));
        WriteMainSettings(file, settings, false);
        file.UpdateFile();

        const pid_t first = StartHost(FHome.path(), {"--start"}, FHome.filePath("first.txt"));
        ASSERT_TRUE(CvWaitUntil([&] { return FServer.StoredCount() >= 2; }, 30000));
        QThread::msleep(1000); // into the three-second wait after the second delivery
        ::kill(first, SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(WaitForExit(first)));
        ASSERT_EQ(FServer.StoredCount(), 2);
    }

    // Starts the window again, answering Yes to every question; the questions it asked.
    QStringList RestartAnsweringYes()
    {
        const pid_t second =
            StartHost(FHome.path(), {"--answer-yes"}, FHome.filePath("second.txt"));
        const int status = WaitForExit(second);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return CvReadLines(FHome.filePath("second.txt"));
    }

    // The "to" of each message the server stored, in order of arrival.
    QStringList Received() const
    {
        QStringList received;
        for (int i = 1; i <= FServer.StoredCount(); ++i)
            received << CvDescribeMessage(FServer.StoredPath(i))["to"].toString();
        return received;
    }

    TDeliveryTestServer FServer{TDeliveryServerKind::Plain};
    QTemporaryDir FHome;
};

TEST_F(ResumeAfterKillTest, EveryRecipientGetsTheMessageExactlyOnce)
{
    ASSERT_NO_FATAL_FAILURE(KillMidRun());
    const QStringList asked = RestartAnsweringYes();
    // One question, the resume question with what the run will do.
    EXPECT_EQ(asked.filter(QRegularExpression("^asked: ")).size(), 1)
        << asked.join('\n').toStdString();
    EXPECT_TRUE(asked.join('\n').endsWith("was interrupted after 2 of 5 recipients. Resume it?"))
        << asked.join('\n').toStdString();
    EXPECT_TRUE(asked.contains("asked: 3 recipients will get the message, through the SMTP server "
                               "127.0.0.1, port " +
                               QString::number(FServer.Port()) + "."))
        << asked.join('\n').toStdString();
    EXPECT_EQ(Received(), Recipients) << "each once, in list order";
    EXPECT_EQ(FServer.Record().filter(QRegularExpression("^EHLO ")).size(), 2)
        << "one kept connection for each program's deliveries";
}

// The tool's run is newer and ended; the window's interrupted run is still offered and resumed.
TEST_F(ResumeAfterKillTest, ARunOfTheToolInBetweenHidesNoInterruptedRun)
{
    ASSERT_NO_FATAL_FAILURE(KillMidRun());
    const auto write = [&](const QString& AName, const QByteArray& AText) {
        QFile file(FHome.filePath(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
    };
    write("job.txt", "sender=tool@example.org\nsubject=From the tool\n");
    write("body.txt", "Hello from the tool.\n");
    write("list.txt", "tool-reader@example.org\n");
    const TCvCommandResult tool = CvRunCommand(
        "'" CORVELLE_DELIVER "' --host 127.0.0.1 --port " + QByteArray::number(FServer.Port()) +
        " --job '" + FHome.filePath("job.txt").toLocal8Bit() + "' --body '" +
        FHome.filePath("body.txt").toLocal8Bit() + "' --recipients '" +
        FHome.filePath("list.txt").toLocal8Bit() + "' --journal '" +
        FHome.filePath("corvelle/runs").toLocal8Bit() + "'");
    ASSERT_EQ(tool.ExitStatus, 0) << tool.Output.toStdString();
    ASSERT_EQ(
        QDir(FHome.filePath("corvelle/runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
        2);

    const QStringList asked = RestartAnsweringYes();
    EXPECT_EQ(asked.filter(QRegularExpression("^asked: ")).size(), 1)
        << asked.join('\n').toStdString();
    EXPECT_TRUE(asked.join('\n').contains(
        QRegularExpression("The mailing run \"Resumed\" started .* was interrupted after 2 of 5 "
                           "recipients. Resume it\\?$")))
        << asked.join('\n').toStdString();
    EXPECT_EQ(Received(), QStringList(Recipients.mid(0, 2))
                              << "tool-reader@example.org" << Recipients.mid(2))
        << "the tool's reader once, the window's five each once";
}

// The kill comes after r1 and r2 got their own messages; the resumed run must fill the others'
// from the fields its folder recorded, not send them the template or someone else's values.
TEST_F(ResumeAfterKillTest, AResumedPersonalRunFillsEachMessageFromItsOwnFields)
{
    QList<QStringList> fields;
    for (int i = 1; i <= Recipients.size(); ++i)
        fields << QStringList{Recipients[i - 1], QString("J\u00f6rg %1").arg(i),
                              QString("code-%1, \"quoted\"").arg(i)};
    ASSERT_NO_FATAL_FAILURE(KillMidRun([&](TMainSettings& VSettings) {
        VSettings.Subject = "Hello {{Name}}";
        VSettings.Body = {"Your code: {{Code}}"};
        VSettings.RecipientColumns = {"Email", "Name", "Code"};
        VSettings.RecipientFields = fields;
    }));
    // The settings are lost with the program: the fields come from the run's folder alone.
    ASSERT_TRUE(QFile::remove(
        QDir(FHome.path()).filePath(QFileInfo(CORVELLE_WINDOW_HOST).fileName() + "settings.ini")));
    const QStringList asked = RestartAnsweringYes();
    EXPECT_TRUE(asked.join('\n').endsWith("was interrupted after 2 of 5 recipients. Resume it?"))
        << asked.join('\n').toStdString();
    ASSERT_EQ(Received(), Recipients) << "each once, in list order";
    for (int i = 0; i < Recipients.size(); ++i) {
        SCOPED_TRACE(Recipients[i].toStdString());
        const QJsonObject message = CvDescribeMessage(FServer.StoredPath(i + 1));
        EXPECT_EQ(message["subject"].toString(), "Hello " + fields[i][1]);
        EXPECT_EQ(message["body"].toString(), "Your code: " + fields[i][2] + "\n");
    }
}

} // namespace
