// The SMTP route against a scripted peer, for the outcomes a polite server does not produce on
// request: a QUIT refused after the message was accepted, a refused recipient, and a server
// that goes away after the message has left.

#include "mailing/delivery/SmtpDeliverer.h"
#include "mailing/delivery/SmtpDelivery.h"

#include "CvTestServerProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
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
    TSmtpSettings Settings() const
    {
        TSmtpSettings settings;
        settings.Host = "127.0.0.1";
        settings.Port = FServer->Port();
        settings.ExplicitTLS = false;
        return settings;
    }
    static TMailJob MailTo(const QString& ATo)
    {
        TMailJob mail;
        mail.SetValue("sender", "alice@example.org");
        mail.SetValue("to", ATo);
        return mail;
    }
    TDeliveryOutcome Deliver()
    {
        return DeliverViaSmtp(Settings(), MailTo("bob@example.org"), {"Hello"});
    }
    // Two recipients of a run over one deliverer, which may keep the connection between them.
    void DeliverTwo()
    {
        TSmtpDeliverer deliverer;
        EXPECT_TRUE(
            deliverer.Deliver(Settings(), MailTo("bob@example.org"), {"Hello"}).IsDelivered());
        const TDeliveryOutcome second =
            deliverer.Deliver(Settings(), MailTo("carol@example.org"), {"Hello"});
        EXPECT_TRUE(second.IsDelivered()) << second.Reason.toStdString();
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
    QJsonArray steps = Replying({"220 test\r\n", "250 test\r\n", "250 sender ok\r\n",
                                 "250 recipient ok\r\n", "354 go ahead\r\n"});
    for (const char* step : {"data", "send 250 accepted", "expect", "send 554 no goodbye"})
        steps.append(QString(step).startsWith("send ")
                         ? QJsonArray{"send", QString(step).mid(5) + "\r\n"}
                         : QJsonArray{step});
    StartScript(steps);
    const TDeliveryOutcome outcome = Deliver();
    EXPECT_TRUE(outcome.IsDelivered()) << outcome.Reason.toStdString();
    EXPECT_TRUE(Record().contains("QUIT"));
}

// A failed transaction still ends with QUIT, and the server's reply is the reason. A refused
// recipient is that recipient's own failure: the run goes on.
TEST_F(SmtpDeliveryScriptedTest, ARefusedRecipientFailsTheDeliveryAndStillSaysGoodbye)
{
    StartServer({"220 test\r\n", "250 test\r\n", "250 sender ok\r\n", "550 5.1.1 no such user\r\n",
                 "250 reset\r\n", "221 bye\r\n"});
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
    QJsonArray steps = Replying({"220 test\r\n", "250 test\r\n", "250 sender ok\r\n",
                                 "250 recipient ok\r\n", "354 go ahead\r\n"});
    steps.append(QJsonArray{"data"});
    steps.append(QJsonArray{"sleep", 0.5});
    steps.append(QJsonArray{"close"});
    StartScript(steps);

    const TDeliveryOutcome outcome = Deliver();
    EXPECT_EQ(outcome.Kind, TOutcomeKind::Unknown) << outcome.Reason.toStdString();
    EXPECT_TRUE(outcome.Reason.startsWith("The connection broke after the message was sent"));
}

// A reply that comes with the 354 cannot answer the final ".", which has not left yet: taking it
// for that answer would report a message the server refuses (554 below) as delivered.
TEST_F(SmtpDeliveryScriptedTest, AReplyBeforeTheMessageEndedFailsTheDelivery)
{
    QJsonArray steps = Replying({"220 test\r\n", "250 test\r\n", "250 sender ok\r\n",
                                 "250 recipient ok\r\n", "354 go ahead\r\n250 early\r\n"});
    steps.append(QJsonArray{"sleep", 0.2});
    steps.append(QJsonArray{"send", "554 refused\r\n"});
    StartScript(steps);

    const TDeliveryOutcome outcome = Deliver();
    EXPECT_EQ(outcome.Kind, TOutcomeKind::Failed);
    EXPECT_EQ(outcome.Reason, "The server answered before the message ended: 250 early");
    EXPECT_FALSE(Record().contains(".")) << "the end of the message never left";
}

// Each connection: one message accepted, then the server leaves: between two recipients (idle
// time-out), or answering the next transaction's RSET with 421. The second recipient goes over a
// new connection, once.
TEST_F(SmtpDeliveryScriptedTest, AKeptConnectionTheServerEndedIsReplacedForTheSameRecipient)
{
    for (const bool with421 : {false, true}) {
        SCOPED_TRACE(with421 ? "421 to RSET" : "closed while idle");
        QJsonArray steps = Replying({"220 test\r\n", "250 test\r\n", "250 sender ok\r\n",
                                     "250 recipient ok\r\n", "354 go ahead\r\n"});
        steps.append(QJsonArray{"data"});
        steps.append(QJsonArray{"send", "250 accepted\r\n"});
        if (with421) {
            steps.append(QJsonArray{"expect"});
            steps.append(QJsonArray{"send", "421 4.4.2 idle too long\r\n"});
        } else {
            steps.append(QJsonArray{"sleep", 0.1});
        }
        steps.append(QJsonArray{"close"});
        StartScript(steps);
        DeliverTwo();
        QThread::msleep(300);
        const QStringList record = CvReadLines(FDir.filePath("record.txt"));
        FServer->Stop();
        EXPECT_EQ(record.count("RCPT TO:<bob@example.org>"), 1);
        EXPECT_EQ(record.count("RCPT TO:<carol@example.org>"), 1);
        EXPECT_EQ(record.count("EHLO " + record.value(0).mid(5)), 2) << "two connections";
        QFile::remove(FDir.filePath("record.txt"));
    }
}

// RFC 2920 end to end: the mailer pipelines where the server offers it, and the kept
// connection's next transaction begins with RSET in the same batch.
TEST_F(SmtpDeliveryScriptedTest, PipelinedTransactionsOverOneKeptConnection)
{
    QJsonArray steps{QJsonArray{"send", "220 test\r\n"}, QJsonArray{"expect"},
                     QJsonArray{"send", "250-test\r\n250 PIPELINING\r\n"}};
    for (const int commands : {3, 4}) {
        for (int i = 0; i < commands; ++i)
            steps.append(QJsonArray{"expect"});
        steps.append(QJsonArray{"send", commands == 4
                                            ? "250 reset\r\n250 ok\r\n250 ok\r\n354 go\r\n"
                                            : "250 ok\r\n250 ok\r\n354 go\r\n"});
        steps.append(QJsonArray{"data"});
        steps.append(QJsonArray{"send", "250 accepted\r\n"});
    }
    steps.append(QJsonArray{"expect"});
    steps.append(QJsonArray{"send", "221 bye\r\n"});
    StartScript(steps);
    DeliverTwo();
    const QStringList record = Record();
    EXPECT_EQ(record.count("RSET"), 1);
    EXPECT_EQ(record.count("QUIT"), 1);
    EXPECT_EQ(record.filter(QRegularExpression("^EHLO ")).size(), 1) << "one connection";
}

} // namespace
