// corvelle-deliver's try-outs against aiosmtpd: --dry-run writes one file per recipient, the
// bytes a run then sends, and makes no connection; --test-to sends one recipient's message once
// to another address, without a journal.

#include "CvMessageDescription.h"
#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"
#include "message/CvMessageReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QStringList Entries = {QStringLiteral("ann@example.org"),
                             QStringLiteral("Bj\u00f6rn <bjorn@example.org>"),
                             QStringLiteral("cy@example.org")};

class DeliverTryOutsTest : public ::testing::Test {
protected:
    DeliverTryOutsTest()
    {
        Write("job.txt", "sender=Alice <alice@example.org>\n"
                         "subject=F\xc3\xbcr {{name}}{{^name}}{{email}}{{/name}}, a subject long "
                         "enough to be folded over more than one line of the header\n");
        Write("body.txt", "Dear {{entry}},\n.a line with a dot\n");
        Write("list.txt", Entries.join(u'\n').toUtf8() + "\n");
        FServer = std::make_unique<TDeliveryTestServer>(TDeliveryServerKind::Plain);
        EXPECT_NE(FServer->Port(), 0);
    }

    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    void Write(const QString& AName, const QByteArray& ABytes) const
    {
        QFile file(Path(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
    }
    // The tool with the job, the body, the list, this test's server and AArguments.
    TCvCommandResult RunTool(const QStringList& AArguments) const
    {
        QByteArray command = "'" CORVELLE_DELIVER "'";
        for (const QString& argument :
             QStringList{"--host", "localhost", "--port", QString::number(FServer->Port()), "--job",
                         Path("job.txt"), "--body", Path("body.txt"), "--recipients",
                         Path("list.txt")} +
                 AArguments)
            command += " '" + argument.toLocal8Bit() + "'";
        return CvRunCommand(command);
    }
    static QByteArray Subject(const QByteArray& AMessage)
    {
        const QByteArray header = AMessage.left(AMessage.indexOf("\r\n\r\n") + 2);
        const qsizetype start = header.indexOf("\r\nSubject: ") + 2;
        qsizetype end = header.indexOf("\r\n", start);
        while (header.mid(end + 2, 1) == " ")
            end = header.indexOf("\r\n", end + 2);
        return header.mid(start, end - start);
    }

    QTemporaryDir FDir;
    std::unique_ptr<TDeliveryTestServer> FServer;
};

TEST_F(DeliverTryOutsTest, ADryRunWritesOneFilePerRecipientAndConnectsNowhere)
{
    const TCvCommandResult dry = RunTool({"--dry-run", Path("dry")});
    EXPECT_EQ(dry.ExitStatus, 0) << dry.Output.toStdString();
    EXPECT_EQ(FServer->Record(), QStringList()) << "no connection";
    EXPECT_EQ(QDir(Path("dry")).entryList(QDir::Files, QDir::Name),
              QStringList({"1.eml", "2.eml", "3.eml"}));
    EXPECT_TRUE(dry.Output.contains("3 / 3 was written.")) << dry.Output.toStdString();

    const TCvCommandResult run = RunTool({});
    ASSERT_EQ(run.ExitStatus, 0) << run.Output.toStdString();
    ASSERT_EQ(FServer->StoredCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const QByteArray written = CvReadFile(Path("dry/%1.eml").arg(n));
        const QByteArray received = CvReadFile(FServer->StoredPath(n));
        EXPECT_EQ(Subject(written), Subject(received)) << "what the run sends, byte for byte";
        const TCvReadMessage message = CvReadMessage(written);
        EXPECT_EQ(TCvReadMessage::Joined(message.To), Entries[n - 1]);
        EXPECT_EQ(message.Body, "Dear " + Entries[n - 1] + ",\n.a line with a dot\n")
            << "no dot-stuffing in the file";
    }
    EXPECT_EQ(CvReadMessage(CvReadFile(Path("dry/2.eml"))).Subject.left(10),
              QStringLiteral("F\u00fcr Bj\u00f6rn,"));
}

TEST_F(DeliverTryOutsTest, ARecipientWhoseMessageCannotGoOutGetsNoFile)
{
    Write("list.txt", "ann@example.org\nnot an address\n");
    const TCvCommandResult dry = RunTool({"--dry-run", Path("dry")});
    EXPECT_EQ(dry.ExitStatus, 1);
    EXPECT_TRUE(dry.Output.contains(
        "> not an address failed. 'not an address' is not a valid e-mail address"))
        << dry.Output.toStdString();
    EXPECT_EQ(QDir(Path("dry")).entryList(QDir::Files), QStringList({"1.eml"}));
}

TEST_F(DeliverTryOutsTest, TestToSendsOneRecipientsMessageOnceWithoutAJournal)
{
    const TCvCommandResult sent = RunTool({"--test-to", "tester@example.net", "--test-entry", "2"});
    EXPECT_EQ(sent.ExitStatus, 0) << sent.Output.toStdString();
    EXPECT_TRUE(sent.Output.trimmed().endsWith(
        QStringLiteral("> Test message for Bj\u00f6rn <bjorn@example.org> sent to "
                       "tester@example.net.")))
        << sent.Output.toStdString();
    ASSERT_EQ(FServer->StoredCount(), 1);
    EXPECT_EQ(FServer->Record().filter("RCPT TO"), QStringList{"RCPT TO:<tester@example.net>"});
    const TCvReadMessage message = CvReadMessage(CvReadFile(FServer->StoredPath(1)));
    EXPECT_EQ(TCvReadMessage::Joined(message.To), "tester@example.net");
    EXPECT_TRUE(message.Subject.startsWith(QStringLiteral("F\u00fcr Bj\u00f6rn,")))
        << "the second recipient's own subject";

    const TCvCommandResult journaled =
        RunTool({"--test-to", "tester@example.net", "--journal", Path("runs")});
    EXPECT_EQ(journaled.ExitStatus, 1);
    EXPECT_TRUE(journaled.Output.contains("--test-to and --journal exclude each other."));
    EXPECT_FALSE(QFileInfo::exists(Path("runs")));
    EXPECT_EQ(FServer->StoredCount(), 1);
}

} // namespace
