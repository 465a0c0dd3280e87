// Mailing runs of the real main window (offscreen) through both delivery routes against a real
// SMTP server (aiosmtpd): the SMTP route with STARTTLS and AUTH LOGIN and a test certificate
// authority, the MAPI route through msmtp as the sendmail program (the test's own). What the
// server stores is read back with Python's email package. Also: a server that accepts and never
// answers, a refused login that pauses the run, and a refused recipient that does not.

#include "app/u_main.h"
#include "mapi/CvSendmailMapi.h"

#include "CvMessageDescription.h"
#include "DeliveryTestServer.h"
#include "tests/app/WindowFixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A TCP listener on 127.0.0.1 that accepts connections, counts them and never says a word.
class TSilentServer {
public:
    TSilentServer()
    {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(FListener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(FListener, 8);
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] {
            for (;;) {
                const int connection = ::accept(FListener, nullptr, nullptr);
                if (connection < 0)
                    return;
                ++FConnections;
                FHeld.push_back(connection);
            }
        });
    }
    ~TSilentServer()
    {
        ::shutdown(FListener, SHUT_RDWR);
        FThread.join();
        ::close(FListener);
        for (int connection : FHeld)
            ::close(connection);
    }
    quint16 Port() const { return FPort; }
    int Connections() const { return FConnections; }

private:
    int FListener = -1;
    quint16 FPort = 0;
    std::atomic<int> FConnections = 0;
    std::vector<int> FHeld;
    std::thread FThread;
};

const QString Sender = QStringLiteral("sender@example.org");
const QStringList Recipients = {QStringLiteral("first@example.org"),
                                QStringLiteral("second@example.org, third@example.org"),
                                QStringLiteral("fourth@example.org")};
// Non-ASCII text (one character beyond Latin-1) and a line that the DATA phase must stuff.
const QString BodyText = QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln \u2014 5 \u20ac\n"
                                        ".a line that starts with a dot\n"
                                        "last line");

class DeliveryEndToEndTest : public TWindowTest {
protected:
    // The question before each run is answered Yes.
    DeliveryEndToEndTest() { FUI.DefaultChoice = 0; }
    ~DeliveryEndToEndTest() override { FMainWindow.reset(); }

    void StartServer(TDeliveryServerKind AKind)
    {
        FServer = std::make_unique<TDeliveryTestServer>(AKind);
        ASSERT_NE(FServer->Port(), 0);
    }

    // The window, with the eMail tab, the recipients and a delay of 1 s filled in.
    Tf_main& OpenWindow(TCvSimpleMapi& AMapi, const QStringList& AAttachments)
    {
        FMainWindow = std::make_unique<Tf_main>(FUI, AMapi);
        Tf_main& W = *FMainWindow;
        W.Edit1->setText(Sender);
        W.Edit2->setText(QStringLiteral("Nachricht f\u00fcr alle"));
        W.Memo1->setPlainText(BodyText);
        for (const QString& path : AAttachments)
            W.AttachmentList().Add(path);
        for (const QString& entry : Recipients)
            W.RecipientList().Add(entry);
        W.findChild<QAction*>(QStringLiteral("N1s1"))->trigger();
        return W;
    }
    void UseSmtp(Tf_main& W, const QString& APassword)
    {
        W.RadioButton2->setChecked(true);
        W.Edit4->setText(QStringLiteral("localhost"));
        W.Edit5->setText(QString::number(FServer->Port()));
        W.Edit6->setText(TDeliveryTestServer::User);
        W.Edit7->setText(APassword);
        W.CheckBox1->setChecked(true);
    }
    void Run(Tf_main& W)
    {
        FUI.Guarded([&W] { W.Button1Click(); });
        RunUntilIdle(W);
        EXPECT_EQ(FUI.Messages(), QStringList()) << "no message box during the run";
        EXPECT_EQ(FUI.Choices().size(), 1) << "one question before the run";
    }
    // Handles events (FUI.OnPump acts "during" the run) until the run has ended.
    void RunUntilIdle(Tf_main& W)
    {
        QElapsedTimer clock;
        clock.start();
        while (W.Sending() && clock.elapsed() < 60000)
            FUI.WaitForEvents(50);
        EXPECT_FALSE(W.Sending()) << "the run did not end";
    }

    // The log from the top, without the time stamps.
    static QStringList Log(Tf_main& W)
    {
        QStringList lines;
        for (int i = 0; i < W.ListBox3->count(); ++i)
            lines += W.ListBox3->item(i)->text().section(QStringLiteral("> "), 1);
        return lines;
    }
    static QStringList ExpectedLog(const char* AOutcome, int ASent)
    {
        QStringList lines{QStringLiteral("%1 / 3 was sent.").arg(ASent)};
        for (int i = 2; i >= 0; --i)
            lines += Recipients[i] + QLatin1String(AOutcome);
        return lines;
    }
    // The log from the bottom (oldest first), without the "Finished" line.
    static QStringList OldestFirst(Tf_main& W)
    {
        QStringList lines;
        for (const QString& line : Log(W))
            if (!line.startsWith(QLatin1String("Finished (")))
                lines.prepend(line);
        return lines;
    }

    // The messages in the order stored: addressed to each recipient entry in list order and
    // carrying the body intact.
    void ExpectDeliveredInListOrder()
    {
        ASSERT_EQ(FServer->StoredCount(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(Recipients[i].toStdString());
            FDescriptions[i] = CvDescribeMessage(FServer->StoredPath(i + 1));
            EXPECT_EQ(FDescriptions[i]["to"].toString(), Recipients[i]);
            EXPECT_TRUE(FDescriptions[i]["from"].toString().contains(Sender));
            EXPECT_EQ(FDescriptions[i]["subject"].toString(),
                      QStringLiteral("Nachricht f\u00fcr alle"));
            EXPECT_EQ(FDescriptions[i]["body"].toString(), BodyText + u'\n');
            EXPECT_TRUE(FDescriptions[i]["defects"].toArray().isEmpty());
        }
    }
    QString WriteAttachment(const QString& AName, const QByteArray& ABytes)
    {
        WriteFile(AName, ABytes);
        return TempPath(AName);
    }
    static QByteArray BinaryContent()
    {
        QByteArray bytes;
        for (int i = 0; i < 5000; ++i)
            bytes += char((i * 7) % 256);
        return bytes;
    }

    std::unique_ptr<TDeliveryTestServer> FServer;
    std::unique_ptr<Tf_main> FMainWindow;
    QJsonObject FDescriptions[3];
};

TEST_F(DeliveryEndToEndTest, SmtpRouteWithExplicitTlsDeliversEveryRecipient)
{
    StartServer(TDeliveryServerKind::TlsWithLogin);
    const QByteArray content = BinaryContent();
    const QString kept = WriteAttachment(QStringLiteral("kept.bin"), content);
    const QString gone = WriteAttachment(QStringLiteral("gone.txt"), "soon deleted");
    TCvSendmailMapi unused(QStringList{});
    Tf_main& W = OpenWindow(unused, {kept, gone});
    UseSmtp(W, TDeliveryTestServer::Password);
    ASSERT_TRUE(QFile::remove(gone)) << "the file disappears before the run";

    Run(W);

    EXPECT_EQ(Log(W).mid(0, 1) + Log(W).mid(2),
              ExpectedLog(" ok.", 3) +
                  QStringList{"Attachment not found, sent without it: " + gone})
        << "the run says once, at its start, that it goes without the file";
    ExpectDeliveredInListOrder();
    for (const QJsonObject& message : FDescriptions) {
        ASSERT_EQ(message["attachments"].toArray().size(), 1) << "the deleted file is left out";
        EXPECT_EQ(message["attachments"][0]["filename"].toString(), "kept.bin");
        EXPECT_EQ(CvDescribedAttachment(message, 0), content);
    }
    const QStringList record = FServer->Record();
    const qsizetype startTls = record.indexOf("STARTTLS");
    ASSERT_GE(startTls, 0);
    EXPECT_LT(startTls, record.indexOf("AUTH LOGIN")) << "no credentials before TLS";
    EXPECT_EQ(record.filter("RCPT TO:").size(), 4);
}

// A refused login would refuse every recipient: the run pauses with the server's reason and
// tries no other login until Continue, which tries the same recipient again.
TEST_F(DeliveryEndToEndTest, AWrongPasswordPausesTheRunWithTheServersReason)
{
    StartServer(TDeliveryServerKind::TlsWithLogin);
    TCvSendmailMapi unused(QStringList{});
    Tf_main& W = OpenWindow(unused, {});
    UseSmtp(W, QStringLiteral("wrong"));
    QElapsedTimer pausedFor;
    int loginsWhilePaused = -1;
    FUI.OnPump = [&] {
        if (!W.Run().PausedOnFailure())
            return;
        if (!pausedFor.isValid()) {
            pausedFor.start();
        } else if (pausedFor.elapsed() > 1500 && loginsWhilePaused < 0) {
            // Longer than the delay: a run that went on would have logged in again by now.
            loginsWhilePaused = int(FServer->Record().filter("AUTH LOGIN").size());
            W.Edit7->setText(TDeliveryTestServer::Password);
            W.Button7->click(); // Continue
        }
    };

    Run(W);

    EXPECT_EQ(loginsWhilePaused, 1);
    const QStringList lines = OldestFirst(W);
    ASSERT_EQ(lines.size(), 6) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], Recipients[0] + " failed. 535 5.7.8 Authentication credentials invalid");
    EXPECT_EQ(lines[1], "Paused: 535 5.7.8 Authentication credentials invalid");
    EXPECT_EQ(lines[2], Recipients[0] + " ok.") << "Continue tries the same recipient again";
    EXPECT_EQ(lines[5], "3 / 3 was sent.");
    EXPECT_EQ(FServer->StoredCount(), 3);
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(TDeliveryTestServer::Password));
}

// A recipient the server does not know is that recipient's own failure: the run goes on.
TEST_F(DeliveryEndToEndTest, ARefusedRecipientFailsAloneWithItsReason)
{
    FServer = std::make_unique<TDeliveryTestServer>(TDeliveryServerKind::TlsWithLogin,
                                                    QStringList{"fourth@example.org"});
    ASSERT_NE(FServer->Port(), 0);
    TCvSendmailMapi unused(QStringList{});
    Tf_main& W = OpenWindow(unused, {});
    UseSmtp(W, TDeliveryTestServer::Password);

    Run(W);

    const QStringList lines = OldestFirst(W);
    ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], Recipients[0] + " ok.");
    EXPECT_EQ(lines[1], Recipients[1] + " ok.");
    EXPECT_EQ(lines[2], Recipients[2] + " failed. 550 5.1.1 <fourth@example.org>: Recipient "
                                        "address rejected: User unknown");
    EXPECT_EQ(lines[3], "2 / 3 was sent.");
    EXPECT_EQ(FServer->StoredCount(), 2);
}

// A server that accepts the connection and never says a word. The window goes on handling
// events during the delivery, and Abort ends the run at once: no further connection is made.
TEST_F(DeliveryEndToEndTest, AbortDuringADeliveryToASilentServerEndsTheRunAtOnce)
{
    TSilentServer silent;
    TCvSendmailMapi unused(QStringList{});
    Tf_main& W = OpenWindow(unused, {});
    W.RadioButton2->setChecked(true);
    W.Edit4->setText(QStringLiteral("127.0.0.1"));
    W.Edit5->setText(QString::number(silent.Port()));
    W.CheckBox1->setChecked(false);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QElapsedTimer clock;
    qint64 abortedAt = -1;
    int ticksBeforeAbort = 0;
    FUI.OnPump = [&] {
        if (abortedAt < 0 && clock.elapsed() >= 1000) {
            abortedAt = clock.elapsed();
            ticksBeforeAbort = ticks;
            W.Button1->click();
        }
    };
    clock.start();
    FUI.Guarded([&W] { W.Button1Click(); });
    RunUntilIdle(W);

    // Within moments; the bound leaves room for a machine under load, the point is that the
    // stuck delivery (which would take the 60 s read time-out) is not waited for.
    EXPECT_LT(clock.elapsed() - abortedAt, 3000) << "the run ended within moments of Abort";
    EXPECT_GE(ticksBeforeAbort, 15) << "a 50 ms timer kept firing during the stuck delivery";
    EXPECT_EQ(W.Button1->text(), "Start");
    EXPECT_TRUE(OldestFirst(W).value(0).endsWith(" aborted."))
        << OldestFirst(W).value(0).toStdString();
    QThread::msleep(300);
    EXPECT_EQ(silent.Connections(), 1) << "no further connection after the abort";
}

// msmtp is the sendmail program (the provider is pointed at it, so the system's own mail server,
// if any, is never used); it reads its configuration from the test's HOME and hands each message
// to the server.
TEST_F(DeliveryEndToEndTest, MapiRouteHandsEveryMessageToTheSendmailProgram)
{
    ASSERT_TRUE(QFileInfo(QStringLiteral(CORVELLE_TEST_MAIL_PROGRAM)).isExecutable())
        << "needs msmtp (scripts/setup)";
    StartServer(TDeliveryServerKind::Plain);
    WriteFile(".msmtprc", QStringLiteral("account default\nhost 127.0.0.1\nport %1\n"
                                         "from %2\ntls off\nauth off\n")
                              .arg(FServer->Port())
                              .arg(Sender)
                              .toUtf8());
    QFile::setPermissions(TempPath(".msmtprc"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray content = BinaryContent();
    TCvSendmailMapi mapi({QStringLiteral(CORVELLE_TEST_MAIL_PROGRAM)});
    Tf_main& W = OpenWindow(mapi, {WriteAttachment(QStringLiteral("kept.bin"), content)});
    W.RadioButton1->setChecked(true);

    Run(W);

    EXPECT_EQ(Log(W).mid(0, 1) + Log(W).mid(2), ExpectedLog(" ok.", 3));
    ExpectDeliveredInListOrder();
    for (const QJsonObject& message : FDescriptions)
        EXPECT_EQ(CvDescribedAttachment(message, 0), content);
    EXPECT_EQ(FServer->Record().filter("RCPT TO:").size(), 4);
}

// Without a mail program every message would fail alike: the run pauses at the first.
TEST_F(DeliveryEndToEndTest, MapiRouteWithoutASendmailProgramPausesTheRun)
{
    StartServer(TDeliveryServerKind::Plain);
    TCvSendmailMapi mapi({TempPath("no/sendmail")});
    Tf_main& W = OpenWindow(mapi, {});
    W.RadioButton1->setChecked(true);
    FUI.OnPump = [&] {
        if (W.Run().PausedOnFailure())
            W.Button1->click(); // Abort
    };

    Run(W);

    const QString reason = "No mail program was found (" + TempPath("no/sendmail") + ").";
    EXPECT_EQ(OldestFirst(W), QStringList({Recipients[0] + " failed. " + reason,
                                           "Paused: " + reason, "0 / 3 was sent."}));
    EXPECT_EQ(FServer->StoredCount(), 0);
}

// A port that is no number (or lies outside 1 to 65535) is refused by Start, before anything is
// connected or logged.
TEST_F(DeliveryEndToEndTest, APortThatIsNoNumberIsRefusedByStart)
{
    for (const QString port : {"abc", "70000"}) {
        SCOPED_TRACE(port.toStdString());
        FUI.ClearAsked();
        TCvSendmailMapi unused(QStringList{});
        Tf_main& W = OpenWindow(unused, {});
        W.RadioButton2->setChecked(true);
        W.Edit4->setText(QStringLiteral("localhost"));
        W.Edit5->setText(port);

        FUI.Guarded([&W] { W.Button1Click(); });
        RunUntilIdle(W);

        EXPECT_EQ(FUI.Messages(),
                  QStringList{QStringLiteral("The SMTP port must be a number from 1 to 65535.")});
        EXPECT_EQ(W.ListBox3->count(), 0);
        EXPECT_FALSE(W.Sending());
    }
}

} // namespace
