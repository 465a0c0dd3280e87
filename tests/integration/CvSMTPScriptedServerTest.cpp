// The SMTP client against a scripted peer that does what a polite server never does.

#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "platform/CvSSLIOHandlerSocketOpenSSL.h"
#include "platform/CvSocketError.h"
#include "smtp/CvSMTP.h"

#include "CvTestServerProcess.h"
#include "tests/support/CvErrorCapture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TScript = QJsonArray;

// Describes the behaviour of a misbehaving SMTP server as a JSON list of steps, has a Python peer
// play it, and checks which error the client raises, whether it closes the connection and which
// lines the peer received. Helpers make the steps, Script and + join them, and StartServer writes
// them to a file and points FClient at the new peer. A test then drives the client and calls
// Record last, since that stops the peer. A test that starts several peers removes the record file
// in between, so that the old closing mark is not read again.
QJsonArray Send(const QString& AText)
{
    return {QStringLiteral("send"), AText};
}
// A step is an array with its kind first and its arguments after it. This one makes the kinds that
// take none: expect, close, silence and tls.
QJsonArray Step(const char* AKind)
{
    return {QString::fromLatin1(AKind)};
}
QJsonArray Sleep(double ASeconds)
{
    return {QStringLiteral("sleep"), ASeconds};
}
QJsonArray Trickle(const QString& AText, double AInterval)
{
    return {QStringLiteral("trickle"), AText, AInterval};
}
// ACount 0: until the client leaves.
QJsonArray Repeat(const QString& AText, double AInterval, int ACount = 0)
{
    return {QStringLiteral("repeat"), AText, AInterval, ACount};
}
QJsonArray TlsTrickle(double AInterval)
{
    return {QStringLiteral("tls-trickle"), AInterval};
}

// Steps in order (a braced single step would otherwise be taken for the whole script).
TScript Script(std::initializer_list<QJsonArray> ASteps)
{
    TScript script;
    // append adds the step as one nested element and does not merge its parts into the script.
    for (const QJsonArray& step : ASteps)
        script.append(step);
    return script;
}

// Greeting and a one-line EHLO answer.
TScript Opening()
{
    // The expect takes up the EHLO. That line heads the record, so tests that set no HELO name
    // drop it with mid(1).
    return Script({Send("220 scripted ESMTP\r\n"), Step("expect"), Send("250 scripted\r\n")});
}

// Joins two scripts step by step; the + of QJsonArray would put the right one in as a single
// nested element. ALeft is a copy, so a shared beginning such as tillMail can be extended several
// times.
TScript operator+(TScript ALeft, const TScript& ARight)
{
    for (const auto& step : ARight)
        ALeft.append(step);
    return ALeft;
}

// A message with one recipient. With 20000 body lines of about 52 characters it comes to roughly a
// megabyte, which makes it likely that sending is still under way when the peer closes.
std::unique_ptr<TCvMessage> MakeMessage(int ABodyLines = 3)
{
    auto msg = std::make_unique<TCvMessage>();
    msg->Recipients().SetEMailAddresses(QStringLiteral("bob@example.org"));
    msg->From().SetAddress(QStringLiteral("alice@example.org"));
    msg->SetSubject(QStringLiteral("scripted"));
    for (int i = 0; i < ABodyLines; ++i)
        msg->Body() << QStringLiteral("line %1 of the body, long enough to fill the pipe").arg(i);
    return msg;
}

class CvSMTPScriptedServerTest : public ::testing::Test {
protected:
    // Starts the scripted peer; with ATls it can run the TLS server side with the certificate
    // ACertificate of the test PKI.
    void StartServer(const TScript& AScript, bool ATls = false,
                     const QString& ACertificate = QStringLiteral("localhost"))
    {
        const QString scriptPath = FDir.path() + "/script.json";
        QFile script(scriptPath);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QJsonDocument(AScript).toJson());
        script.close();
        QStringList arguments{CORVELLE_PYTHON, CvIntegrationFile("scripted_smtp_server.py"),
                              scriptPath, RecordPath()};
        if (ATls)
            arguments << CvTestPkiFile(ACertificate + ".pem")
                      << CvTestPkiFile(ACertificate + ".key");
        FServer = std::make_unique<TCvTestServerProcess>(arguments);
        // Host, port and time-out are set on each start, so a test that wants other values has to
        // set them after this call.
        FClient.SetHost(QStringLiteral("localhost"));
        FClient.SetPort(FServer->Port());
        // Short enough for a test, long enough for a loaded machine.
        FClient.SetReadTimeout(5000);
    }
    QString RecordPath() const { return FDir.path() + "/record.txt"; }
    // What the peer received, line by line, once it has seen the client leave.
    QStringList Record()
    {
        const QString closed = QStringLiteral("<closed>");
        QStringList lines;
        // Asks up to 1000 times with 10 ms between, about ten seconds in all. The peer is stopped
        // after that, since stopping it earlier could lose lines it has yet to write.
        for (int i = 0; i < 1000 && !lines.contains(closed); ++i) {
            if (i > 0)
                QThread::msleep(10);
            lines = CvReadLines(RecordPath());
        }
        FServer->Stop();
        EXPECT_TRUE(lines.removeOne(closed)) << "the peer did not see the client leave";
        return lines;
    }
    // Sets the client up to insist on STARTTLS and gives it a login, so that a client going on in
    // clear would have something to send.
    void UseRequiredTls()
    {
        FTlsHandler.SetHost(QStringLiteral("localhost"));
        FClient.SetIOHandler(&FTlsHandler);
        FClient.SetUseTLS(utUseRequireTLS);
        FClient.SetUsername(QStringLiteral("user"));
        FClient.SetPassword(QStringLiteral("secret"));
    }

    QTemporaryDir FDir;
    std::unique_ptr<TCvTestServerProcess> FServer;
    // Declared before FClient, which may hold a pointer to it, so that the client is destroyed
    // first.
    TCvSSLIOHandlerSocketOpenSSL FTlsHandler;
    TCvSMTP FClient;
};

// Lines that are empty or hold just blanks may stand between the lines of a multi-line reply and
// must not end it or count as capabilities.
TEST_F(CvSMTPScriptedServerTest, MultiLineRepliesWithBlankLinesBetween)
{
    StartServer(Script({Send("220-scripted\r\n\r\n220 ready\r\n"), Step("expect"),
                        Send("250-scripted\r\n\r\n250-PIPELINING\r\n  \r\n250 SIZE 5\r\n"),
                        Step("expect"), Send("221 bye\r\n")}));
    FClient.Connect();
    EXPECT_EQ(FClient.LastCmdResult().NumericCode(), 250);
    EXPECT_EQ(FClient.Capabilities(), (QStringList{"PIPELINING", "SIZE 5"}));
    FClient.Disconnect();
    EXPECT_EQ(Record().mid(1), QStringList{"QUIT"});
}

TEST_F(CvSMTPScriptedServerTest, GreetingsThatEndTheConnectionWithoutQuit)
{
    struct TCase {
        const char* Why;
        const char* Greeting;
        const char* Message;
    };
    const TCase cases[] = {
        {"554 greeting", "554 no service here\r\n", "no service here\r\n"},
        {"no reply code at all", "ok\r\n", "Reply Code is not valid: ok"},
        {"reply line over MaxLineLength", nullptr, "Max line length exceeded."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // A row without a greeting gets one built here: 20004 characters before the line end.
        const QString greeting = c.Greeting
                                     ? QString::fromLatin1(c.Greeting)
                                     : QStringLiteral("220 ") + QString(20000, u'x') + "\r\n";
        StartServer(Script({Send(greeting)}));
        EXPECT_TRUE(ThrowsWithMessage<ECvException>([&] { FClient.Connect(); },
                                                    QString::fromLatin1(c.Message)));
        EXPECT_FALSE(FClient.Connected());
        EXPECT_EQ(Record(), QStringList());
        QFile::remove(RecordPath());
    }
}

// A server that refuses EHLO is greeted again with HELO under the same name. The answer to HELO
// lists no extensions, so the capabilities stay empty.
TEST_F(CvSMTPScriptedServerTest, EhloRefusedThenHelo)
{
    StartServer(Script({Send("220 old\r\n"), Step("expect"), Send("502 5.5.1 what?\r\n"),
                        Step("expect"), Send("250 old\r\n"), Step("expect"), Send("221 bye\r\n")}));
    FClient.SetHeloName(QStringLiteral("me.example"));
    FClient.Connect();
    EXPECT_TRUE(FClient.Capabilities().isEmpty());
    FClient.Disconnect();
    EXPECT_EQ(Record(), (QStringList{"EHLO me.example", "HELO me.example", "QUIT"}));
}

TEST_F(CvSMTPScriptedServerTest, CodeTheClientDoesNotAcceptEndsTheTransaction)
{
    StartServer(Opening() + Script({Step("expect"), Send("251 2.1.0 odd\r\n"), Step("expect"),
                                    Send("221 bye\r\n")}));
    FClient.Connect();
    auto msg = MakeMessage();
    const auto error = CaptureError<ECvSMTPReplyError>([&] { FClient.Send(*msg); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), 251);
    FClient.Disconnect();
    EXPECT_EQ(Record().mid(1), (QStringList{"MAIL FROM: <alice@example.org>", "QUIT"}));
}

TEST_F(CvSMTPScriptedServerTest, ConnectionClosedInTheMiddleOfData)
{
    StartServer(Opening() +
                Script({Step("expect"), Send("250 ok\r\n"), Step("expect"), Send("250 ok\r\n"),
                        Step("expect"), Send("354 go\r\n"), Step("expect"), Step("close")}));
    FClient.Connect();
    auto msg = MakeMessage(20000);
    // A transport failure, not a reply. When the socket buffers took the whole message before
    // the server left, the loss shows only while waiting for the reply: the outcome is unknown.
    EXPECT_TRUE((ThrowsOneOf<ECvConnClosedGracefully, ECvSocketError, ECvSMTPOutcomeUnknown>(
        [&] { FClient.Send(*msg); })));
    EXPECT_NO_THROW(FClient.Disconnect());
    EXPECT_FALSE(FClient.Connected());
}

TEST_F(CvSMTPScriptedServerTest, ServerThatStopsAnsweringIsGivenUp)
{
    StartServer(Opening() + Script({Step("silence")}));
    FClient.SetReadTimeout(300);
    FClient.Connect();
    auto msg = MakeMessage();
    EXPECT_TRUE(ThrowsWithMessage<ECvReadTimeout>([&] { FClient.Send(*msg); },
                                                  QStringLiteral("Read timed out.")));
    // The goodbye is not answered either; the connection is closed all the same.
    EXPECT_THROW(FClient.Disconnect(), ECvReadTimeout);
    EXPECT_FALSE(FClient.IOHandler()->Opened());
    EXPECT_EQ(Record().mid(1), (QStringList{"MAIL FROM: <alice@example.org>", "QUIT"}));
}

TEST_F(CvSMTPScriptedServerTest, SilentServerAtConnectIsGivenUp)
{
    StartServer(Script({Step("silence")}));
    FClient.SetReadTimeout(300);
    EXPECT_THROW(FClient.Connect(), ECvReadTimeout);
    EXPECT_FALSE(FClient.Connected());
    EXPECT_EQ(Record(), QStringList());
}

// A refused QUIT is reported to the caller, yet the connection is closed as it would be after a
// 221.
TEST_F(CvSMTPScriptedServerTest, QuitAnsweredWithAnError)
{
    StartServer(Opening() + Script({Step("expect"), Send("500 5.5.2 no\r\n")}));
    FClient.Connect();
    const auto error = CaptureError<ECvSMTPReplyError>([&] { FClient.Disconnect(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), 500);
    EXPECT_FALSE(FClient.IOHandler()->Opened());
}

// Under required TLS a refused STARTTLS ends the delivery, although the server offers AUTH LOGIN
// in clear: the record shows no AUTH and no MAIL FROM. The plain connection still works, so the
// client says QUIT.
TEST_F(CvSMTPScriptedServerTest, StartTlsRefusedUnderRequiredTls)
{
    StartServer(
        Script({Send("220 scripted\r\n"), Step("expect"),
                Send("250-scripted\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n"), Step("expect"),
                Send("454 4.7.0 TLS not available\r\n"), Step("expect"), Send("221 bye\r\n")}),
        true);
    UseRequiredTls();
    FClient.Connect();
    auto msg = MakeMessage();
    EXPECT_TRUE(ThrowsWithMessage<ECvTLSClientTLSNotAvailable>(
        [&] { FClient.Send(*msg); }, QStringLiteral("SSL is not available on this server.")));
    EXPECT_EQ(Record().mid(1), (QStringList{"STARTTLS", "QUIT"}));
}

TEST_F(CvSMTPScriptedServerTest, PlaintextAfterTheStartTlsAnswerIsNeverTakenAsAReply)
{
    const TScript offer{Send("220 scripted\r\n"), Step("expect"),
                        Send("250-scripted\r\n250 STARTTLS\r\n"), Step("expect")};
    const struct {
        const char* Why;
        TScript Answer;
    } cases[] = {
        {"in the same packet as the 220",
         {Send("220 go ahead\r\n250-scripted\r\n250 AUTH LOGIN\r\n"), Step("tls")}},
        {"right after the 220",
         {Send("220 go ahead\r\n"), Sleep(0.2), Send("250 AUTH LOGIN\r\n"), Step("tls")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        StartServer(offer + c.Answer, true);
        UseRequiredTls();
        FClient.Connect();
        auto msg = MakeMessage();
        EXPECT_TRUE(ThrowsWithMessage<ECvTLSClientTLSHandShakeFailed>(
            [&] { FClient.Send(*msg); }, QStringLiteral("SSL is not available on this server.")));
        EXPECT_FALSE(FClient.Connected());
        EXPECT_EQ(Record().mid(1), QStringList{"STARTTLS"});
        QFile::remove(RecordPath());
    }
}

TEST_F(CvSMTPScriptedServerTest, TlsHandlerRefusesToStartOverUnreadPlaintext)
{
    // Both lines go out in one send, so after the first ReadLn the forged reply is still unread
    // when TLS is to start.
    StartServer(Script({Send("220 go ahead\r\n250 forged\r\n"), Step("tls")}), true);
    FTlsHandler.SetHost(QStringLiteral("localhost"));
    FTlsHandler.SetPort(FServer->Port());
    FTlsHandler.Open();
    EXPECT_EQ(FTlsHandler.ReadLn(), QStringLiteral("220 go ahead"));
    // Turning pass-through off starts the handshake. The handler refuses and closes, and
    // pass-through stays on, so the connection cannot be taken for an encrypted one.
    EXPECT_THROW(FTlsHandler.SetPassThrough(false), ECvOSSLUnexpectedPlaintext);
    EXPECT_TRUE(FTlsHandler.PassThrough());
    EXPECT_FALSE(FTlsHandler.Opened());
    EXPECT_EQ(Record(), QStringList());
}

// With implicit TLS the handshake comes before the greeting, as the tls step at the head of the
// script shows. The host is an IP address, which the certificate has to name as well for Connect
// to succeed.
TEST_F(CvSMTPScriptedServerTest, ImplicitTlsVerifiesAnAddressLiteralAgainstTheCertificate)
{
    StartServer(Script({Step("tls"), Send("220 tls from the start\r\n"), Step("expect"),
                        Send("250 scripted\r\n"), Step("expect"), Send("221 bye\r\n")}),
                true);
    FClient.SetIOHandler(&FTlsHandler);
    FClient.SetUseTLS(utUseImplicitTLS);
    FClient.SetHost(QStringLiteral("127.0.0.1"));
    FClient.SetHeloName(QStringLiteral("client.example"));
    FClient.Connect();
    EXPECT_FALSE(FTlsHandler.PassThrough());
    EXPECT_TRUE(FTlsHandler.SessionProtocol().startsWith(QStringLiteral("TLSv1.")));
    FClient.Disconnect();
    EXPECT_EQ(Record(), (QStringList{"EHLO client.example", "QUIT"}));
}

TEST_F(CvSMTPScriptedServerTest, ImplicitTlsToAHostTheCertificateDoesNotNameFails)
{
    // This certificate names other.example only.
    StartServer(Script({Step("tls"), Send("220 tls from the start\r\n")}), true,
                QStringLiteral("otherhost"));
    FClient.SetIOHandler(&FTlsHandler);
    FClient.SetUseTLS(utUseImplicitTLS);
    FClient.SetHost(QStringLiteral("127.0.0.1"));
    const auto error = CaptureError<ECvOSSLCertificateError>([&] { FClient.Connect(); });
    ASSERT_TRUE(error);
    // An address is checked against the certificate's IP entries; it has none, so its DNS name
    // is what it is for.
    EXPECT_EQ(error->Message(), QStringLiteral("The server's certificate is for other.example, "
                                               "not 127.0.0.1"));
    EXPECT_FALSE(FTlsHandler.Opened());
    EXPECT_EQ(Record(), QStringList());
}

// What a hostile server does to each step, and how the client ends it: every case fails within
// the caller's time-out plus a second, with the expected message, and the server sees no
// command after the failure (no QUIT: the connection is closed at once).
TEST_F(CvSMTPScriptedServerTest, HostileServersAreGivenUpWithinTheirBound)
{
    const int bound = 1000;
    const QString ehlo = QStringLiteral("EHLO client.example");
    const QString mail = QStringLiteral("MAIL FROM: <alice@example.org>");
    const QString rcpt = QStringLiteral("RCPT TO:<bob@example.org>");
    const TScript tillMail = Opening() + Script({Step("expect")});
    const TScript tillRcpt = tillMail + Script({Send("250 ok\r\n"), Step("expect")});
    const TScript tillData = tillRcpt + Script({Send("250 ok\r\n"), Step("expect")});
    const QString closing = QStringLiteral("421 4.3.2 Service shutting down\r\n");
    const QString longLine = QStringLiteral("250-") + QString(2000, u'x') + "\r\n";
    const struct {
        const char* Why;
        TScript Steps;
        bool Tls;
        const char* Message;
        QStringList Commands;
    } cases[] = {
        {"greeting trickled a byte at a time",
         Script({Trickle("220 a greeting that takes far longer than the bound\r\n", 0.1)}),
         false,
         "Read timed out.",
         {}},
        {"endless empty lines instead of a greeting",
         Script({Repeat("\r\n", 0.05)}),
         false,
         "Read timed out.",
         {}},
        {"TLS handshake records trickled a byte at a time",
         Script({Send("220 scripted\r\n"), Step("expect"), Send("250-scripted\r\n250 STARTTLS\r\n"),
                 Step("expect"), Send("220 go ahead\r\n"), TlsTrickle(0.05)}),
         true,
         "SSL is not available on this server.",
         {ehlo, "STARTTLS"}},
        {"endless multi-line reply",
         Script({Send("220 scripted\r\n"), Step("expect"), Repeat("250-x\r\n", 0)}),
         false,
         "Reply too long.",
         {ehlo}},
        {"multi-line reply of long lines past 64 KiB",
         Script({Send("220 scripted\r\n"), Step("expect"), Repeat(longLine, 0)}),
         false,
         "Reply too long.",
         {ehlo}},
        {"one reply line of 100 MB",
         Script({Send("220 scripted\r\n"), Step("expect"), Send("250 "),
                 Repeat(QString(65536, u'x'), 0, 1600)}),
         false,
         "Max line length exceeded.",
         {ehlo}},
        {"421 at EHLO",
         Script({Send("220 scripted\r\n"), Step("expect"), Send(closing)}),
         false,
         "Service shutting down",
         {ehlo}},
        {"421 at MAIL",
         tillMail + Script({Send(closing)}),
         false,
         "Service shutting down",
         {ehlo, mail}},
        {"421 at RCPT",
         tillRcpt + Script({Send(closing)}),
         false,
         "Service shutting down",
         {ehlo, mail, rcpt}},
        {"421 at DATA",
         tillData + Script({Send(closing)}),
         false,
         "Service shutting down",
         {ehlo, mail, rcpt, "DATA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        StartServer(c.Steps, c.Tls);
        if (c.Tls)
            UseRequiredTls();
        FClient.SetHeloName(QStringLiteral("client.example"));
        FClient.SetReadTimeout(bound);
        auto msg = MakeMessage();
        QElapsedTimer clock;
        clock.start();
        const auto error = CaptureError<ECvException>([&] {
            FClient.Connect();
            FClient.Send(*msg);
        });
        EXPECT_EQ(error ? error->Message().trimmed() : QString(), QString::fromLatin1(c.Message));
        EXPECT_LT(clock.elapsed(), bound + 1000);
        EXPECT_FALSE(FClient.Connected());
        // As a delivery ends: nothing is said on a connection that is closed.
        EXPECT_NO_THROW(FClient.Disconnect());
        EXPECT_EQ(Record(), c.Commands);
        QFile::remove(RecordPath());
        FClient.SetIOHandler(nullptr);
    }
}

// Runs AWork in a child process without the right to read other users' files (as "nobody" when
// the test runs as root, who may read any file); returns what AWork returned there.
QString RunWithoutReadPermission(const std::function<QString()>& AWork)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        QString result;
        const passwd* nobody = ::getpwnam("nobody");
        // The user is changed last: once root is given up, the groups could no longer be changed.
        // When the tests do not run as root, nothing is changed and AWork runs as the current
        // user.
        if (::getuid() == 0 && (!nobody || ::setgroups(0, nullptr) != 0 ||
                                ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
            result = QStringLiteral("cannot become nobody");
        else
            result = AWork();
        // The child has its own copy of the memory, so its result has to travel through the pipe.
        // It leaves with _exit, which skips the exit handlers and stdio buffers copied by fork.
        const QByteArray bytes = result.toUtf8();
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], bytes.data(), bytes.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray output;
    char chunk[4096];
    // Reads until the child's end is closed. The parent has closed its own write end above, or
    // this loop would wait forever.
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, n);
    ::close(pipeFds[0]);
    // The child is collected after its output is read to the end, so a long result cannot block
    // both; the status itself is not looked at.
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(output);
}

TEST_F(CvSMTPScriptedServerTest, UnreadableAttachmentFailsTheMessageBeforeMailFrom)
{
    StartServer(Opening() + Script({Step("expect"), Send("221 bye\r\n")}));
    // The folder may be entered by anyone: only the file's own mode keeps it from being read.
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::ExeOther));
    const QString path = folder.filePath(QStringLiteral("secret.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not for everyone");
    file.close();
    // An empty permission set gives mode 0, so even the owner is refused unless root.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    FClient.SetHeloName(QStringLiteral("client.example"));
    auto msg = MakeMessage();
    msg->MessageParts().AddPart<TCvAttachmentFile>(path);

    const QString error = RunWithoutReadPermission([&]() -> QString {
        try {
            FClient.Connect();
            FClient.Send(*msg);
            return QStringLiteral("sent");
        } catch (const ECvFileOpenError& e) {
            // No transaction has begun, so the connection can be ended properly with QUIT.
            FClient.Disconnect();
            return e.Message();
        } catch (const std::exception& e) {
            return QStringLiteral("unexpected: ") + QString::fromUtf8(e.what());
        }
    });
    EXPECT_EQ(error, QStringLiteral("Cannot open file \"%1\". Permission denied").arg(path));
    EXPECT_EQ(Record(), (QStringList{"EHLO client.example", "QUIT"}));
}

} // namespace
