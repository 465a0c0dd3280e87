// The SMTP client against a real server (aiosmtpd), set up the way the mailer sets it up:
// STARTTLS required, AUTH LOGIN, certificates from a test authority made at test time; and
// against servers as strict as large receivers are about the HELO name and the message size.

#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageClient.h"
#include "platform/CvSSLIOHandlerSocketOpenSSL.h"
#include "smtp/CvSMTP.h"

#include "CvTestServerProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

const QString User = QStringLiteral("alice");
// Beyond ASCII and Latin-1: the server accepts only its UTF-8 bytes.
const QString Password =
    QStringLiteral("Gr\u00fc\u00dfe-\u041f\u0430\u0440\u043e\u043b\u044c-2025");

std::unique_ptr<TCvMessage> MakeMessage()
{
    auto msg = std::make_unique<TCvMessage>();
    msg->Recipients().SetEMailAddresses(QStringLiteral("Bob <bob@example.org>"));
    msg->From().SetAddress(QStringLiteral("alice@example.org"));
    msg->SetSubject(QStringLiteral("Gr\u00fc\u00dfe"));
    msg->SetBody({QStringLiteral("Hello Bob,"), QStringLiteral(".a line with a leading dot"),
                  QStringLiteral("."), QStringLiteral("caf\u00e9 and \u20ac")});
    msg->SetDate(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    msg->SetMsgId(QStringLiteral("<fixed@example.org>"));
    return msg;
}

// The MIME boundary is random; make AText use the one of AReference.
QByteArray WithBoundaryOf(const QByteArray& AText, const QByteArray& AReference)
{
    static const QRegularExpression boundary(QStringLiteral("boundary=\"([^\"]+)\""));
    const auto mine = boundary.match(QString::fromLatin1(AText));
    const auto theirs = boundary.match(QString::fromLatin1(AReference));
    if (!mine.hasMatch() || !theirs.hasMatch())
        return AText;
    QByteArray out = AText;
    return out.replace(mine.captured(1).toLatin1(), theirs.captured(1).toLatin1());
}

QStringList Verbs(const QStringList& ARecord)
{
    QStringList verbs;
    for (const QString& line : ARecord)
        verbs << line.section(u' ', 0, 0);
    return verbs;
}

// For each connection that went over to TLS, in order, how its session began: "(TLS new)" or
// "(TLS resumed)", as the server noted on the EHLO that followed the handshake.
QStringList TlsBeginnings(const QStringList& ARecord)
{
    QStringList beginnings;
    for (const QString& line : ARecord)
        if (line.startsWith(QStringLiteral("EHLO")) && line.endsWith(u')'))
            beginnings << line.section(u' ', -2);
    return beginnings;
}

// AFailure as TError, or nothing when it is not one.
template <class TError> std::optional<TError> As(const std::exception_ptr& AFailure)
{
    try {
        if (AFailure)
            std::rethrow_exception(AFailure);
    } catch (const TError& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// The client, on a host whose resolver gives the name HostName (the system's own when empty).
class TNamedHostSMTP : public TCvSMTP {
public:
    QString HostName;

protected:
    QString SocketLocalHostName() const override
    {
        return HostName.isEmpty() ? TCvSMTP::SocketLocalHostName() : HostName;
    }
};

class CvSMTPServerTest : public ::testing::Test {
protected:
    // Starts aiosmtpd with AOptions after the common ones.
    void StartServer(const QStringList& AOptions)
    {
        FServer = std::make_unique<TCvTestServerProcess>(
            QStringList{CORVELLE_PYTHON, CvIntegrationFile("smtp_test_server.py"), "--record",
                        RecordPath(), "--messages", FDir.path()} +
            AOptions);
    }
    QStringList TlsOptions(const QString& ACertificate)
    {
        return {"--cert",     CvTestPkiFile(ACertificate + ".pem"),
                "--key",      CvTestPkiFile(ACertificate + ".key"),
                "--user",     User,
                "--password", Password};
    }
    QString RecordPath() const { return FDir.path() + "/record.txt"; }
    QStringList Record()
    {
        FServer->Stop();
        return CvReadLines(RecordPath());
    }
    QByteArray Stored(int AIndex) const
    {
        return CvReadFile(FDir.path() + QStringLiteral("/message-%1.eml").arg(AIndex));
    }

    // The mailer's set-up: host and port on client and handler, required STARTTLS.
    void Configure(const QString& APassword = Password)
    {
        CvTestPkiFile(QStringLiteral("ca.pem"));
        SetHost(QStringLiteral("localhost"));
        FClient.SetUsername(User);
        FClient.SetPassword(APassword);
        FClient.SetReadTimeout(20000);
        FHandler.SSLOptions().SetMode(sslmUnassigned);
        FClient.SetIOHandler(&FHandler);
        FClient.SetUseTLS(utUseRequireTLS);
    }

    void SetHost(const QString& AHost)
    {
        FClient.SetHost(AHost);
        FClient.SetPort(FServer->Port());
        FHandler.SetDestination(AHost + u':' + QString::number(FServer->Port()));
        FHandler.SetHost(AHost);
        FHandler.SetPort(FServer->Port());
    }

    // Connect, Send, Disconnect as one delivery does; the first error, if any.
    std::exception_ptr Deliver(TCvMessage& AMsg)
    {
        try {
            FClient.Connect();
        } catch (...) {
            return std::current_exception();
        }
        std::exception_ptr failure;
        try {
            FClient.Send(AMsg);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            FClient.Disconnect();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        return failure;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TCvTestServerProcess> FServer;
    // The handler outlives the client that borrows it.
    TCvSSLIOHandlerSocketOpenSSL FHandler;
    TNamedHostSMTP FClient;
};

TEST_F(CvSMTPServerTest, RequiredTlsWithLoginDeliversExactlyWhatTheWriterProduced)
{
    StartServer(TlsOptions(QStringLiteral("localhost")));
    Configure();
    auto plain = MakeMessage();
    auto mime = MakeMessage();
    const QString attachmentPath = FDir.path() + "/report.bin";
    {
        QFile attachment(attachmentPath);
        ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = 0; i < 5000; ++i)
            bytes += char(i * 7);
        attachment.write(bytes);
    }
    mime->MessageParts().AddPart<TCvAttachmentFile>(attachmentPath);

    FClient.Connect();
    FClient.Send(*plain);
    EXPECT_EQ(FHandler.SessionProtocol().left(6), QStringLiteral("TLSv1."));
    EXPECT_NE(FHandler.SessionProtocol(), QStringLiteral("TLSv1.1"));
    FClient.Send(*mime);
    FClient.Disconnect();

    auto expectedMime = MakeMessage();
    expectedMime->MessageParts().AddPart<TCvAttachmentFile>(attachmentPath);
    // The server stores the DATA text without the wire's dot-stuffing.
    EXPECT_EQ(Stored(1), CvComposeMessage(*MakeMessage(), false));
    const QByteArray composedMime = CvComposeMessage(*expectedMime, false);
    EXPECT_EQ(WithBoundaryOf(Stored(2), composedMime), composedMime);

    const QStringList record = Record();
    // The first transaction after EHLO begins without RSET, the second with it.
    EXPECT_EQ(Verbs(record), (QStringList{"EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT",
                                          "DATA", "RSET", "MAIL", "RCPT", "DATA", "QUIT"}));
    EXPECT_TRUE(record.contains(QStringLiteral("AUTH LOGIN")));
    // aiosmtpd announces SIZE: MAIL FROM declares what it then stored.
    EXPECT_TRUE(record.contains(
        QStringLiteral("MAIL FROM: <alice@example.org> SIZE=%1").arg(Stored(1).size())));
    EXPECT_TRUE(record.contains(QStringLiteral("RCPT TO:<bob@example.org>")));
}

TEST_F(CvSMTPServerTest, WrongPasswordFailsWithTheServers535)
{
    StartServer(TlsOptions(QStringLiteral("localhost")));
    Configure(QStringLiteral("not-the-password"));
    auto msg = MakeMessage();
    const auto failure = As<ECvSMTPReplyError>(Deliver(*msg));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->ErrorCode(), 535);
    EXPECT_FALSE(failure->Message().contains(QStringLiteral("not-the-password")));
    EXPECT_FALSE(Verbs(Record()).contains(QStringLiteral("MAIL")));
}

// A later connection to the same server resumes the TLS session an earlier verified handshake
// left, which spares both sides the certificate work; the kept session is offered only to the
// name it was verified for, and a change of the trusted roots drops it.
TEST_F(CvSMTPServerTest, LaterConnectionsResumeOnlyASessionVerifiedForTheSameNameAndTrust)
{
    StartServer(TlsOptions(QStringLiteral("localhost")));
    Configure();
    auto msg = MakeMessage();
    EXPECT_FALSE(Deliver(*msg));
    EXPECT_FALSE(Deliver(*msg));
    SetHost(QStringLiteral("127.0.0.1")); // also in the certificate, but another name
    EXPECT_FALSE(Deliver(*msg));
    EXPECT_FALSE(Deliver(*msg));
    EXPECT_EQ(TlsBeginnings(Record()),
              (QStringList{"(TLS new)", "(TLS resumed)", "(TLS new)", "(TLS resumed)"}));
    QFile::remove(RecordPath());

    StartServer(TlsOptions(QStringLiteral("localhost")));
    SetHost(QStringLiteral("localhost"));
    EXPECT_FALSE(Deliver(*msg));
    // Roots that do not vouch for the server: its session must not stand in for a verification.
    const QByteArray trusted = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", CvTestPkiFile(QStringLiteral("selfsigned.pem")).toLocal8Bit());
    const std::exception_ptr failure = Deliver(*msg);
    qputenv("SSL_CERT_FILE", trusted);
    const auto refused = As<ECvTLSClientTLSHandShakeFailed>(failure);
    ASSERT_TRUE(refused);
    // OpenSSL's text for X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY: the test authority is
    // no longer among the roots.
    EXPECT_EQ(refused->Message(), "The server's certificate is not trusted: unable to get local "
                                  "issuer certificate (CN=localhost)");
    const QStringList record = Record();
    EXPECT_EQ(TlsBeginnings(record), QStringList{"(TLS new)"});
    EXPECT_EQ(Verbs(record).count(QStringLiteral("AUTH")), 1);
}

// Servers the mailer must refuse to log in to.
TEST_F(CvSMTPServerTest, NoCredentialsReachAServerWithoutProperTls)
{
    struct TCase {
        const char* Why;
        QStringList Options;
        const char* Message;
        bool Handshake;
    };
    const TCase cases[] = {
        {"STARTTLS not offered, AUTH offered in clear",
         {"--user", User, "--password", Password, "--auth-in-clear"},
         "Start SSL negotiation command failed.",
         false},
        // The reason is OpenSSL's text for X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, the subject
        // that of make_test_pki.sh's selfsigned.pem.
        {"self-signed certificate", TlsOptions(QStringLiteral("selfsigned")),
         "The server's certificate is not trusted: self-signed certificate (CN=localhost)", true},
        // otherhost.pem names only other.example; the client connects to localhost.
        {"certificate for another host", TlsOptions(QStringLiteral("otherhost")),
         "The server's certificate is for other.example, not localhost", true},
        {"only TLS 1.0 and 1.1", TlsOptions(QStringLiteral("localhost")) + QStringList{"--old-tls"},
         "SSL is not available on this server.", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        StartServer(c.Options);
        Configure();
        auto msg = MakeMessage();
        const std::exception_ptr failure = Deliver(*msg);
        const auto tlsFailure = As<ECvTLSClientException>(failure);
        ASSERT_TRUE(tlsFailure);
        EXPECT_EQ(tlsFailure->Message(), QString::fromLatin1(c.Message));
        if (c.Handshake)
            EXPECT_TRUE(As<ECvTLSClientTLSHandShakeFailed>(failure));
        else
            EXPECT_TRUE(As<ECvTLSClientTLSNotAvailable>(failure));
        const QStringList verbs = Verbs(Record());
        EXPECT_FALSE(verbs.contains(QStringLiteral("AUTH")));
        EXPECT_FALSE(verbs.contains(QStringLiteral("MAIL")));
        EXPECT_FALSE(FHandler.Opened());
        QFile::remove(RecordPath());
    }
}

// A server that refuses a HELO name that is not fully qualified (as Postfix's
// reject_non_fqdn_helo_hostname does) accepts a client on a host whose name has no dot: it names
// itself by its address literal. The bare name would have been refused.
TEST_F(CvSMTPServerTest, AServerThatRequiresAFullyQualifiedNameAcceptsTheEhlo)
{
    const struct {
        const char* HostName;
        const char* HeloName;
        const char* Ehlo;
        bool Accepted;
    } cases[] = {
        {"vm", "", "EHLO [127.0.0.1]", true},
        {"mail.example.org", "", "EHLO mail.example.org", true},
        {"vm", "vm", "EHLO vm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ehlo);
        StartServer({"--require-fqdn-helo"});
        SetHost(QStringLiteral("127.0.0.1"));
        FClient.HostName = QString::fromLatin1(c.HostName);
        FClient.SetHeloName(QString::fromLatin1(c.HeloName));
        auto msg = MakeMessage();
        EXPECT_EQ(!Deliver(*msg), c.Accepted);
        const QStringList record = Record();
        ASSERT_FALSE(record.isEmpty());
        EXPECT_EQ(record.first(), QString::fromLatin1(c.Ehlo));
        EXPECT_EQ(record.contains(QStringLiteral("DATA")), c.Accepted);
        QFile::remove(RecordPath());
    }
}

// RFC 1870: MAIL FROM declares the size of the message the server then stores; a message over
// the announced limit fails before MAIL FROM instead of being transferred first.
TEST_F(CvSMTPServerTest, AServerAnnouncingSizeGetsItAndATooLargeMessageNeverStarts)
{
    StartServer({"--size-limit", "1000000"});
    SetHost(QStringLiteral("127.0.0.1"));
    auto small = MakeMessage();
    EXPECT_FALSE(Deliver(*small));

    const QString path = FDir.path() + "/big.bin";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(2 * 1000 * 1000, '\x01')), 2 * 1000 * 1000);
    file.close();
    auto big = MakeMessage();
    big->MessageParts().AddPart<TCvAttachmentFile>(path);
    const auto tooLarge = As<ECvSMTPMessageTooLarge>(Deliver(*big));
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->Message(), "The message is larger than the server accepts (1000000 bytes)");

    const QStringList mailFrom = Record().filter(QStringLiteral("MAIL FROM:"));
    ASSERT_EQ(mailFrom.size(), 1) << "the large message never began";
    EXPECT_EQ(mailFrom.first(),
              QStringLiteral("MAIL FROM: <alice@example.org> SIZE=%1").arg(Stored(1).size()));
}

} // namespace
