// The delivery tool corvelle-deliver against aiosmtpd: in clear, with Explicit TLS and a login,
// against a server whose certificate does not verify, and a headless run over a recipient list
// with its journal.

#include "CvMessageDescription.h"
#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"
#include "mailing/run/RunHistory.h"
#include "mailing/run/RunRecord.h"
#include "mailing/text/DateTimeText.h"

#include "tests/support/CvTestFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs the delivery program as a child process and checks its exit status, its output lines and
// what a local SMTP server stored and recorded. The fixture writes the job, body, attachment and
// password files into a temporary folder. A test that delivers first starts the server of the kind
// it needs, because RunTool asks that server for its port; RunToolWith passes just the given
// arguments and needs no server. The login and the recipient text are shared, so files, arguments
// and expected lines agree.
const QString User = TDeliveryTestServer::User;
const QString Password = TDeliveryTestServer::Password;
const QString To = QStringLiteral("first@example.org, second@example.org");

struct TToolResult {
    int ExitStatus = -1;
    QStringList Lines;

    // The lines without their time stamps and without the "Finished" line.
    QStringList Texts() const
    {
        QStringList texts;
        for (const QString& line : Lines) {
            // Takes what follows the first "> ", so a later one in the text survives. A line
            // without that mark gives an empty text and is kept whole below.
            const QString text = line.section(QStringLiteral("> "), 1);
            if (!text.startsWith(QLatin1String("Finished (")))
                texts << (text.isEmpty() ? line : text);
        }
        return texts;
    }
};

class CorvelleDeliverTest : public ::testing::Test, protected TCvTestFolder {
protected:
    CorvelleDeliverTest()
    {
        WriteFile("job.txt", ("sender=sender@example.org\nsubject=Tool test\nto=" + To +
                              "\nattachment0=" + Path("data.bin") + "\n")
                                 .toUtf8());
        // The literal is split because the e of the word would otherwise be read as a further hex
        // digit of \x9f. The line that starts with a dot must arrive with that dot, though SMTP
        // doubles it on the way.
        WriteFile("body.txt", "Gr\xc3\xbc\xc3\x9f"
                              "e\n.dot\n");
        // The length is given because the data starts with a zero byte, which would end a C
        // string: 4 bytes and the 7 of " binary" make 11.
        WriteFile("data.bin", QByteArray("\x00\x01\xfe\xff binary", 11));
        // The line break at the end must not count as part of the password, or the login would
        // fail.
        WriteFile("password.txt", Password.toUtf8() + "\n");
    }

    void StartServer(TDeliveryServerKind AKind)
    {
        FServer = std::make_unique<TDeliveryTestServer>(AKind);
        ASSERT_NE(FServer->Port(), 0);
    }

    // Runs the tool with the job, the body, this test's server and AArguments.
    TToolResult RunTool(const QStringList& AArguments) const
    {
        return RunToolWith(QStringList{"--host", "localhost", "--port",
                                       QString::number(FServer->Port()), "--job", Path("job.txt"),
                                       "--body", Path("body.txt")} +
                           AArguments);
    }
    // Runs the tool with exactly AArguments; its exit status and output lines.
    static TToolResult RunToolWith(const QStringList& AArguments)
    {
        // Single quotes keep an argument with blanks in one piece; an argument must not contain a
        // single quote itself.
        QByteArray command = "'" CORVELLE_DELIVER "'";
        for (const QString& argument : AArguments)
            command += " '" + argument.toLocal8Bit() + "'";
        const TCvCommandResult run = CvRunCommand(command);
        return {run.ExitStatus, run.Output.split(u'\n', Qt::SkipEmptyParts)};
    }

    // Reads the stored message back through Python's email package and compares the decoded body
    // and attachment, so transfer encoding and dot stuffing have to cancel out.
    void ExpectStoredMessage(int ANumber) const
    {
        const QJsonObject message = CvDescribeMessage(FServer->StoredPath(ANumber));
        EXPECT_EQ(message["to"].toString(), To);
        EXPECT_EQ(message["body"].toString(), QStringLiteral("Gr\u00fc\u00dfe\n.dot\n"));
        EXPECT_EQ(CvDescribedAttachment(message, 0), QByteArray("\x00\x01\xfe\xff binary", 11));
    }

    // Null until StartServer. Declared after FDir, so the server goes before the folder is
    // removed.
    std::unique_ptr<TDeliveryTestServer> FServer;
};

TEST_F(CorvelleDeliverTest, DeliversInClear)
{
    StartServer(TDeliveryServerKind::Plain);
    const TToolResult result = RunTool({"--count", "2"});
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Texts(), QStringList({To + " ok.", To + " ok.", "2 / 2 was sent."}));
    ASSERT_EQ(FServer->StoredCount(), 2);
    ExpectStoredMessage(1);
    EXPECT_FALSE(FServer->Record().contains("STARTTLS"));
}

TEST_F(CorvelleDeliverTest, DeliversWithExplicitTlsAndLogin)
{
    StartServer(TDeliveryServerKind::TlsWithLogin);
    const TToolResult result =
        RunTool({"--tls", "--user", User, "--password-file", Path("password.txt")});
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Texts(), QStringList({To + " ok.", "1 / 1 was sent."}));
    ASSERT_EQ(FServer->StoredCount(), 1);
    ExpectStoredMessage(1);
    const QStringList record = FServer->Record();
    EXPECT_LT(record.indexOf("STARTTLS"), record.indexOf("AUTH LOGIN"));
}

TEST_F(CorvelleDeliverTest, FailsWhenTheCertificateDoesNotVerify)
{
    StartServer(TDeliveryServerKind::UntrustedTlsWithLogin);
    const TToolResult result =
        RunTool({"--tls", "--user", User, "--password-file", Path("password.txt")});
    EXPECT_EQ(result.ExitStatus, 1);
    const QStringList texts = result.Texts();
    ASSERT_EQ(texts.size(), 2);
    // Said once, in words (the subject is that of make_test_pki.sh's selfsigned.pem).
    EXPECT_EQ(texts[0], To + " failed. The server's certificate is not trusted: "
                             "self-signed certificate (CN=localhost)");
    EXPECT_FALSE(result.Lines.join(u'\n').contains(Password));
    EXPECT_EQ(FServer->StoredCount(), 0);
    EXPECT_FALSE(FServer->Record().contains("AUTH LOGIN"));
}

// A port outside 1 to 65535 is not taken modulo 65536: it is refused like a text that is no
// number, before anything is connected.
TEST_F(CorvelleDeliverTest, APortOutsideTheRangeIsRefusedLikeANonNumber)
{
    // Taken modulo 65536, 70000 would become the usable port 4464.
    for (const QString port : {"70000", "0", "abc"}) {
        // No server is started, so RunTool, which asks FServer for its port, cannot be used here.
        const TToolResult result =
            RunToolWith({"--host", "localhost", "--port", port, "--job", Path("job.txt")});
        EXPECT_EQ(result.ExitStatus, 1);
        EXPECT_EQ(
            result.Lines,
            QStringList{
                QStringLiteral("corvelle-deliver: '%1' is not a valid integer value").arg(port)});
    }
}

// Headless: the engine runs over the list without a display, with the delay, and records the
// run in a journal under the given folder.
TEST_F(CorvelleDeliverTest, RunsOverARecipientListWithDelayAndJournal)
{
    StartServer(TDeliveryServerKind::Plain);
    WriteFile("list.txt", "a@example.org\nb@example.org\n\nB@EXAMPLE.ORG\nc@example.org\n");
    QElapsedTimer clock;
    clock.start();
    const TToolResult result =
        RunTool({"--recipients", Path("list.txt"), "--delay", "1", "--journal", Path("runs")});
    EXPECT_GE(clock.elapsed(), 2000) << "two waits of a second";
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Texts(), QStringList({"a@example.org ok.", "b@example.org ok.",
                                           "c@example.org ok.", "3 / 3 was sent."}))
        << "the empty line and the second b are left out";
    EXPECT_EQ(FServer->StoredCount(), 3);
    const QStringList runs = QDir(Path("runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(runs.size(), 1);
    const QString journal = QString::fromUtf8(CvReadFile(Path("runs/" + runs[0] + "/journal.csv")));
    EXPECT_TRUE(journal.startsWith("time,index,recipient,outcome,reason\r\n"));
    EXPECT_EQ(journal.count(",delivered,"), 3);
    // The closing row belongs to no recipient, so index and recipient stay empty between its
    // commas.
    EXPECT_TRUE(journal.contains(",,,ended,completed\r\n"));
}

// The HTML's folder in the run's record: the job file's html_folder= line, else the folder of
// the --body file (as the window takes the folder of the HTML file it loads).
TEST_F(CorvelleDeliverTest, RecordsTheHtmlFolderOfTheJobElseOfTheBodyFile)
{
    StartServer(TDeliveryServerKind::Plain);
    WriteFile("list.txt", "a@example.org\n");
    const struct {
        const char* Why;
        QByteArray JobLine;
        QString Recorded;
    } rows[] = {
        {"the job's line", "html_folder=/srv/news letters\n", "/srv/news letters"},
        {"the body file's folder", "", QDir(FDir.path()).absolutePath()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        QDir(Path("runs")).removeRecursively();
        WriteFile("job.txt",
                  "sender=sender@example.org\nsubject=Tool test\nformat=html\n" + row.JobLine);
        const TToolResult result =
            RunTool({"--recipients", Path("list.txt"), "--journal", Path("runs")});
        ASSERT_EQ(result.ExitStatus, 0) << result.Lines.join('\n').toStdString();
        const QStringList runs = QDir(Path("runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(CvReadRunHistory(Path("runs/" + runs[0])).Record.Mail.Value("html_folder"),
                  row.Recorded);
    }
}

// Two runs over the same list and message into one runs folder at once: the second is refused
// before it sends anything; another list, or the same one after the first ended, is not.
TEST_F(CorvelleDeliverTest, ASecondRunOverTheSameListAndMessageIsRefusedWhileTheFirstRuns)
{
    StartServer(TDeliveryServerKind::Plain);
    WriteFile("list.txt", "a@example.org\nb@example.org\n");
    WriteFile("other.txt", "c@example.org\n");
    const QStringList arguments{"--host",      "localhost",
                                "--port",      QString::number(FServer->Port()),
                                "--job",       Path("job.txt"),
                                "--body",      Path("body.txt"),
                                "--delay",     "3",
                                "--journal",   Path("runs"),
                                "--recipients"};
    QProcess first;
    first.start(CORVELLE_DELIVER, arguments + QStringList{Path("list.txt")});
    ASSERT_TRUE(first.waitForStarted(5000));
    QElapsedTimer clock;
    clock.start();
    while (FServer->StoredCount() < 1 && clock.elapsed() < 20000)
        QThread::msleep(20);
    ASSERT_EQ(FServer->StoredCount(), 1) << "the first run is in its wait";
    EXPECT_TRUE(CvRunFoldersNewestFirst(Path("runs")).isEmpty())
        << "a run under way is not offered for resume, nor followed up";

    const TToolResult second = RunToolWith(arguments + QStringList{Path("list.txt")});
    EXPECT_EQ(second.ExitStatus, 1);
    EXPECT_TRUE(second.Lines.join('\n').contains(
        "A run of this message over this list is already under way (process " +
        QString::number(first.processId()) + ")"))
        << second.Lines.join('\n').toStdString();
    EXPECT_EQ(RunToolWith(arguments + QStringList{Path("other.txt")}).ExitStatus, 0)
        << "another list is another run";

    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(FServer->StoredCount(), 3) << "a and b once, c once";
    EXPECT_EQ(RunToolWith(arguments + QStringList{Path("list.txt")}).ExitStatus, 0)
        << "the lock went with its run";
}

// An attachment whose file is gone: the SMTP route sends without it and says so once, before the
// first recipient, as the window's log does.
TEST_F(CorvelleDeliverTest, SaysOnceThatAMissingAttachmentIsSentWithout)
{
    StartServer(TDeliveryServerKind::Plain);
    const QString missing = Path("gone.pdf");
    WriteFile("job.txt", ("sender=sender@example.org\nsubject=Tool test\nto=" + To +
                          "\nattachment0=" + Path("data.bin") + "\nattachment1=" + missing + "\n")
                             .toUtf8());
    const TToolResult result = RunTool({"--count", "2"});
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Texts(), QStringList({"Attachment not found, sent without it: " + missing,
                                           To + " ok.", To + " ok.", "2 / 2 was sent."}));
    ASSERT_EQ(FServer->StoredCount(), 2);
    ExpectStoredMessage(1); // with the attachment that is there
    const QJsonObject message = CvDescribeMessage(FServer->StoredPath(1));
    EXPECT_EQ(message["attachments"].toArray().size(), 1) << "the missing one is left out";
}

// A login refused at the first recipient would be refused for every one: the tool stops there.
TEST_F(CorvelleDeliverTest, StopsWithStatus3WhenEveryRecipientWouldFail)
{
    StartServer(TDeliveryServerKind::TlsWithLogin);
    WriteFile("list.txt", "a@example.org\nb@example.org\n");
    WriteFile("wrong.txt", "wrong\n");
    const TToolResult result = RunTool({"--tls", "--user", User, "--password-file",
                                        Path("wrong.txt"), "--recipients", Path("list.txt")});
    // Status 3 sets a run that was stopped apart from the status 1 of a failed delivery. The
    // second address is not tried but still counts in the total, hence 0 / 2.
    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_EQ(
        result.Texts(),
        QStringList({"a@example.org failed. 535 5.7.8 Authentication credentials invalid",
                     "Paused: 535 5.7.8 Authentication credentials invalid", "0 / 2 was sent."}));
    EXPECT_EQ(FServer->Record().filter("AUTH LOGIN").size(), 1);
}

} // namespace

namespace {

// A greylisting server answers 451 4.7.1 to b's first RCPT only: b is deferred, a and c go out,
// the retry (1 s later through --retry-intervals) delivers b; one message each.
TEST_F(CorvelleDeliverTest, AGreylistedRecipientIsDeferredAndDeliveredByTheRetry)
{
    FServer = std::make_unique<TDeliveryTestServer>(TDeliveryServerKind::Plain, QStringList(),
                                                    QStringList{"--greylist", "b@example.org"});
    ASSERT_NE(FServer->Port(), 0);
    WriteFile("list.txt", "a@example.org\nb@example.org\nc@example.org\n");
    const TToolResult result = RunTool({"--recipients", Path("list.txt"), "--journal", Path("runs"),
                                        "--retry-intervals", "1,1,1"});
    EXPECT_EQ(result.ExitStatus, 0);
    const QStringList texts = result.Texts();
    ASSERT_EQ(texts.size(), 5) << texts.join('\n').toStdString();
    EXPECT_EQ(texts[0], "a@example.org ok.");
    EXPECT_TRUE(texts[1].startsWith("b@example.org deferred. 451 4.7.1 <b@example.org>: Recipient "
                                    "address rejected: Greylisted. Trying again at "))
        << texts[1].toStdString();
    EXPECT_EQ(texts.mid(2),
              QStringList({"c@example.org ok.", "b@example.org ok.", "3 / 3 was sent."}));
    ASSERT_EQ(FServer->StoredCount(), 3);
    QStringList delivered;
    for (int i = 1; i <= 3; ++i)
        delivered << CvDescribeMessage(FServer->StoredPath(i))["to"].toString();
    EXPECT_EQ(delivered, QStringList({"a@example.org", "c@example.org", "b@example.org"}));
    EXPECT_EQ(FServer->Record().filter("RCPT TO:<b@example.org>").size(), 2);
    const QStringList runs = QDir(Path("runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(runs.size(), 1);
    const QString journal = QString::fromUtf8(CvReadFile(Path("runs/" + runs[0] + "/journal.csv")));
    EXPECT_EQ(journal.count(",deferred,"), 1);
    EXPECT_EQ(journal.count(",delivered,"), 3);
}

// --per-minute end to end without a real minute: the journal folder holds an earlier run of this
// account (its server and user, as the record names them) that delivered 3 messages 58 s ago and
// ended, so at 3 a minute the run waits until those are a minute old, says so once, then delivers
// to everyone, one message each.
TEST_F(CorvelleDeliverTest, APerMinuteLimitCountsWhatAnEarlierRunDelivered)
{
    StartServer(TDeliveryServerKind::Plain);
    WriteFile("list.txt", "a@example.org\nb@example.org\nc@example.org\n");
    ASSERT_TRUE(QDir().mkpath(Path("runs/20200101-000000")));
    // Only the route names the account; the journal as TRunJournal writes it.
    WriteFile("runs/20200101-000000/job.ini",
              "[route]\r\nuse_mapi=0\r\nsmtp_host=localhost\r\nsmtp_user=\r\n");
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime sent = now.addSecs(-58).addMSecs(-now.time().msec());
    const QString stamp = sent.toOffsetFromUtc(sent.offsetFromUtc()).toString(Qt::ISODate);
    QByteArray journal = "time,index,recipient,outcome,reason\r\n";
    for (int i = 0; i < 3; ++i)
        journal += (stamp + QString(",%1,earlier%1@example.org,delivered,\r\n").arg(i)).toUtf8();
    // Ended: an unfinished run that cannot be read whole would hold the tool back.
    journal += (stamp + ",,,ended,completed\r\n").toUtf8();
    WriteFile("runs/20200101-000000/journal.csv", journal);

    const TToolResult result = RunTool({"--recipients", Path("list.txt"), "--per-minute", "3",
                                        "--delay", "1", "--journal", Path("runs")});
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Texts(), QStringList({"Waiting until " + LogTimeStamp(sent.addSecs(60)) +
                                               ": at most 3 messages per minute.",
                                           "a@example.org ok.", "b@example.org ok.",
                                           "c@example.org ok.", "3 / 3 was sent."}))
        << "the earlier run's three are a minute old then; the window has room from there on";
    ASSERT_EQ(FServer->StoredCount(), 3);
    QStringList delivered;
    for (int i = 1; i <= 3; ++i)
        delivered << CvDescribeMessage(FServer->StoredPath(i))["to"].toString();
    EXPECT_EQ(delivered, QStringList({"a@example.org", "b@example.org", "c@example.org"}));
}

// --start-at: a time of the wrong form is refused before anything is sent; one that has passed
// starts the run at once.
TEST_F(CorvelleDeliverTest, StartAtIsALocalTimeAndOneThatHasPassedStartsAtOnce)
{
    StartServer(TDeliveryServerKind::Plain);
    WriteFile("list.txt", "a@example.org\n");
    const TToolResult refused =
        RunTool({"--recipients", Path("list.txt"), "--start-at", "tomorrow 9:00"});
    EXPECT_EQ(refused.ExitStatus, 1);
    EXPECT_EQ(FServer->StoredCount(), 0);
    const TToolResult passed = RunTool({"--recipients", Path("list.txt"), "--start-at",
                                        "2020-01-01 09:00", "--journal", Path("runs")});
    EXPECT_EQ(passed.ExitStatus, 0);
    EXPECT_EQ(passed.Texts(), QStringList({"a@example.org ok.", "1 / 1 was sent."}));
    // Recorded with the run as the window records its "Start At...".
    const QStringList runs = QDir(Path("runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(CvReadRunRecord(QDir(Path("runs")).filePath(runs[0])).StartAt,
              QDateTime::fromString("2020-01-01 09:00", "yyyy-MM-dd HH:mm"));
}

} // namespace
