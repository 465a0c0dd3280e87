// The SMTP route against a scripted peer, for the outcomes a polite server does not produce on
// request: a QUIT refused after the message was accepted, a refused recipient, and a server
// that goes away after the message has left.

#include "mailing/delivery/SmtpDelivery.h"

#include "CvTestServerProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SmtpDeliveryScriptedTest : public ::testing::Test {
protected:
    // The steps that serve AReplies in turn, each after reading one command line (the first at
    // once).
    static QJsonArray Replying(const QStringList& AReplies)
    {
        QJsonArray steps{QJsonArray{"send", AReplies.first()}};
        for (const QString& reply : AReplies.mid(1)) {
            steps.append(QJsonArray{"expect"});
            steps.append(QJsonArray{"send", reply});
        }
        return steps;
    }
    void StartServer(const QStringList& AReplies) { StartScript(Replying(AReplies)); }
    void StartScript(const QJsonArray& ASteps)
    {
        QFile script(FDir.filePath("script.json"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QJsonDocument(ASteps).toJson());
        script.close();
        FServer = std::make_unique<TCvTestServerProcess>(
            QStringList{CORVELLE_PYTHON, CvIntegrationFile("scripted_smtp_server.py"),
                        script.fileName(), FDir.filePath("record.txt")});
        ASSERT_NE(FServer->Port(), 0);
    }
    TDeliveryOutcome Deliver()
    {
        TMailJob mail;
        mail.SetValue("sender", "alice@example.org");
        mail.SetValue("to", "bob@example.org");
        TSmtpSettings settings;
        settings.Host = "127.0.0.1";
        settings.Port = FServer->Port();
        settings.ExplicitTLS = false;
        return DeliverViaSmtp(settings, mail, {"Hello"});
    }
    // What the peer read, once it has seen the client close the connection.
    QStringList Record()
    {
        const QString closed = QStringLiteral("<closed>");
        QStringList lines = CvReadLines(FDir.filePath("record.txt"));
        for (int wait = 0; wait < 1000 && !lines.contains(closed); ++wait) {
            QThread::msleep(10);
            lines = CvReadLines(FDir.filePath("record.txt"));
        }
        FServer->Stop();
        EXPECT_TRUE(lines.removeOne(closed)) << "the client did not close the connection";
        return lines;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TCvTestServerProcess> FServer;
};

// After the server's 250 to the final "." the message is on its way; QUIT cannot undo that.
TEST_F(SmtpDeliveryScriptedTest, AMessageAcceptedBeforeAFailingQuitIsDelivered)
{
    // The replies to the final "." and to QUIT go out together after DATA: the message lines
    // are not counted, and the client reads each reply only when it expects one.
    StartServer({"220 test\r\n", "250 test\r\n", "250 reset\r\n", "250 sender ok\r\n",
                 "250 recipient ok\r\n", "354 go ahead\r\n250 accepted\r\n554 no goodbye\r\n"});
    const TDeliveryOutcome outcome = Deliver();
    EXPECT_TRUE(outcome.IsDelivered()) << outcome.Reason.toStdString();
    EXPECT_TRUE(Record().contains("QUIT"));
}

// A failed transaction still ends with QUIT, and the server's reply is the reason. A refused
// recipient is that recipient's own failure: the run goes on.
TEST_F(SmtpDeliveryScriptedTest, ARefusedRecipientFailsTheDeliveryAndStillSaysGoodbye)
{
    StartServer({"220 test\r\n", "250 test\r\n", "250 reset\r\n", "250 sender ok\r\n",
                 "550 5.1.1 no such user\r\n", "250 reset\r\n", "221 bye\r\n"});
    const TDeliveryOutcome outcome = Deliver();
    EXPECT_EQ(outcome.Kind, TOutcomeKind::Failed);
    EXPECT_EQ(outcome.Reason, "550 5.1.1 no such user");
    EXPECT_FALSE(outcome.Fatal);
    const QStringList record = Record();
    EXPECT_EQ(record.mid(record.size() - 2), QStringList({"RSET", "QUIT"}));
}

// The whole message and the final "." have left, then the server closes without a word: it may
// have taken the message, so the recipient must not be sent to again as if it had failed.
TEST_F(SmtpDeliveryScriptedTest, AServerThatLeavesAfterTheFinalDotLeavesTheOutcomeUnknown)
{
    QJsonArray steps = Replying({"220 test\r\n", "250 test\r\n", "250 reset\r\n",
                                 "250 sender ok\r\n", "250 recipient ok\r\n", "354 go ahead\r\n"});
    steps.append(QJsonArray{"sleep", 0.5});
    steps.append(QJsonArray{"close"});
    StartScript(steps);

    const TDeliveryOutcome outcome = Deliver();
    EXPECT_EQ(outcome.Kind, TOutcomeKind::Unknown) << outcome.Reason.toStdString();
    EXPECT_TRUE(outcome.Reason.startsWith("The connection broke after the message was sent"));
}

} // namespace
