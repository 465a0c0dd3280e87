// The SMTP route against a scripted peer, for the outcomes a polite server does not produce on
// request: a QUIT refused after the message was accepted, and a refused recipient.

#include "mailing/SmtpDelivery.h"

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
    // Serves AReplies in turn, each after reading one command line (the first at once).
    void StartServer(const QStringList& AReplies)
    {
        QJsonArray steps{QJsonArray{"send", AReplies.first()}};
        for (const QString& reply : AReplies.mid(1)) {
            steps.append(QJsonArray{"expect"});
            steps.append(QJsonArray{"send", reply});
        }
        QFile script(FDir.filePath("script.json"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QJsonDocument(steps).toJson());
        script.close();
        FServer = std::make_unique<TCvTestServerProcess>(
            QStringList{CORVELLE_PYTHON, CvIntegrationFile("scripted_smtp_server.py"),
                        script.fileName(), FDir.filePath("record.txt")});
        ASSERT_NE(FServer->Port(), 0);
    }
    bool Deliver(QString& VError)
    {
        TMailJob mail;
        mail.SetValue("sender", "alice@example.org");
        mail.SetValue("to", "bob@example.org");
        TSmtpSettings settings;
        settings.Host = "127.0.0.1";
        settings.Port = QString::number(FServer->Port());
        settings.ExplicitTLS = false;
        return DeliverViaSmtp(settings, mail, {"Hello"}, &VError);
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
    QString error;
    EXPECT_TRUE(Deliver(error));
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(Record().contains("QUIT"));
}

// A failed transaction still ends with QUIT, and the server's reason is the error text.
TEST_F(SmtpDeliveryScriptedTest, ARefusedRecipientFailsTheDeliveryAndStillSaysGoodbye)
{
    StartServer({"220 test\r\n", "250 test\r\n", "250 reset\r\n", "250 sender ok\r\n",
                 "550 5.1.1 no such user\r\n", "250 reset\r\n", "221 bye\r\n"});
    QString error;
    EXPECT_FALSE(Deliver(error));
    EXPECT_EQ(error, "no such user");
    const QStringList record = Record();
    EXPECT_EQ(record.mid(record.size() - 2), QStringList({"RSET", "QUIT"}));
}

} // namespace
