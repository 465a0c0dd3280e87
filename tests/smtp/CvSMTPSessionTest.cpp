#include "platform/CvSSLIOHandlerSocketOpenSSL.h"

#include "CvScriptedSMTPFixture.h"

#include "coders/CvGlobalProtocols.h"

namespace {

const QByteArray Greeting = "220 mail.example.org ESMTP\r\n";

TEST_F(CvScriptedSMTPTest, ConnectReadsGreetingAndKeepsTheCapabilities)
{
    Connect(Greeting + "250-mail.example.org hello\r\n250-starttls\r\n250-AUTH LOGIN\r\n"
                       "250 SIZE 1000\r\n");
    EXPECT_EQ(Transcript(), QByteArray("EHLO client.example\r\n"));
    // The first line of the EHLO reply names the server and is left out of the list. The others
    // keep their spelling, here the lower-case "starttls".
    EXPECT_EQ(FClient.Capabilities(), (QStringList{"starttls", "AUTH LOGIN", "SIZE 1000"}));
    EXPECT_TRUE(FClient.SupportsTLS()) << "capabilities compare ignoring case";
    EXPECT_FALSE(FClient.DidAuthenticate());
}

TEST_F(CvScriptedSMTPTest, EhloRefusedFallsBackToHeloWithoutCapabilities)
{
    // The 502 answers EHLO and the 250 answers HELO. HELO replies carry no capabilities, so the
    // list stays empty.
    Connect(Greeting + "502 5.5.1 no EHLO\r\n250 ok\r\n");
    EXPECT_EQ(Transcript(), QByteArray("EHLO client.example\r\nHELO client.example\r\n"));
    EXPECT_TRUE(FClient.Capabilities().isEmpty());
}

TEST_F(CvScriptedSMTPTest, OneLineEhloReplyAndStartTlsWithArgumentAreNoCapability)
{
    // A single line holds only the server name, so it must not be taken for a capability.
    Connect(Greeting + "250 mail.example.org\r\n");
    EXPECT_TRUE(FClient.Capabilities().isEmpty());
    FClient.Disconnect(false);
    // The whole line has to match, so an argument after STARTTLS means that TLS is not considered
    // offered.
    Connect(Greeting + "250-mail.example.org\r\n250 STARTTLS foo\r\n");
    EXPECT_FALSE(FClient.SupportsTLS());
}

// Receivers commonly refuse a HELO name that is not fully qualified (Postfix:
// reject_non_fqdn_helo_hostname); a client without a domain names itself by the address literal
// of its connection (RFC 5321, 4.1.4 and 4.1.3).
TEST_F(CvScriptedSMTPTest, HelloNameIsFullyQualifiedOrTheAddressLiteral)
{
    // HostName is the machine's own name, Literal the address of the connection and HeloName an
    // explicit setting that wins over both. "vm" has no dot, "-bad.example" begins a label with a
    // hyphen, and the name with U+00FC is not ASCII, so all three give way to the literal. When
    // the literal is missing too, the short name is still used.
    const struct {
        const char* HostName;
        const char* Literal;
        const char* HeloName;
        QString Expected;
    } cases[] = {
        {"mail.example.org", "[192.0.2.7]", "", "mail.example.org"},
        {"vm", "[192.0.2.7]", "", "[192.0.2.7]"},
        {"vm", "[IPv6:2001:db8::7]", "", "[IPv6:2001:db8::7]"},
        {"localhost", "[127.0.0.1]", "", "[127.0.0.1]"},
        {"-bad.example", "[192.0.2.7]", "", "[192.0.2.7]"},
        {"b\u00fccher.example", "[192.0.2.7]", "", "[192.0.2.7]"},
        {"vm", "", "", "vm"},              // no socket to ask
        {"", "", "", LocalComputerName()}, // nothing at all
        {"vm", "[192.0.2.7]", "given.example", "given.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.HostName);
        FClient.SocketName = QString::fromUtf8(c.HostName);
        FClient.AddressLiteral = QString::fromLatin1(c.Literal);
        // Set for each row, even when empty, because the client is reused and would otherwise keep
        // a name given earlier.
        FClient.SetHeloName(QString::fromLatin1(c.HeloName));
        Connect(Greeting + "250 ok\r\n");
        EXPECT_EQ(Transcript(), "EHLO " + c.Expected.toUtf8() + "\r\n");
        FClient.Disconnect(false);
    }
}

TEST_F(CvScriptedSMTPTest, RefusedGreetingClosesWithoutQuit)
{
    // The greeting is the first reply read, so with a 554 the client has not spoken yet. It closes
    // without sending either EHLO or QUIT.
    const auto e = CaptureError<ECvSMTPReplyError>([&] { Connect("554 no service\r\n"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 554);
    EXPECT_EQ(e->Message(), QStringLiteral("no service\r\n"));
    EXPECT_TRUE(Transcript().isEmpty());
    EXPECT_FALSE(FPeer.Opened());
}

TEST_F(CvScriptedSMTPTest, RefusedHeloClosesWithoutQuit)
{
    // The script even holds a 221 for a QUIT, yet the transcript ends with HELO: after both hello
    // commands are refused the client just closes.
    EXPECT_THROW(Connect(Greeting + "500 no\r\n501 not you\r\n221 bye\r\n"), ECvSMTPReplyError);
    EXPECT_EQ(Transcript(), QByteArray("EHLO client.example\r\nHELO client.example\r\n"));
    EXPECT_FALSE(FPeer.Opened());
}

TEST_F(CvScriptedSMTPTest, QuitAnsweredWithAnErrorClosesFirstThenRaises)
{
    // The 554 is left over after connecting and becomes the answer to QUIT.
    Connect(Greeting + "250 ok\r\n554 5.3.0 not now\r\n");
    Transcript();
    const auto e = CaptureError<ECvSMTPReplyError>([&] { FClient.Disconnect(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 554);
    EXPECT_EQ(Transcript(), QByteArray("QUIT\r\n"));
    // The error must not leave a half-open client behind, so the connection is already closed when
    // the exception arrives.
    EXPECT_FALSE(FPeer.Opened());
    EXPECT_FALSE(FClient.DidAuthenticate());
}

TEST_F(CvScriptedSMTPTest, ConnectWhileConnectedIsRefused)
{
    Connect(Greeting + "250 ok\r\n250 still here\r\n");
    EXPECT_THROW(FClient.Connect(), ECvAlreadyConnected);
}

TEST(CvSMTP, TlsModeMovesThePortBetweenPlainAndImplicitOnly)
{
    // Declared before the client so that it is destroyed after it; the client is given a pointer
    // to this object.
    TCvSSLIOHandlerSocketOpenSSL handler;
    TCvSMTP client;
    EXPECT_EQ(client.Port(), 25);
    // A TLS mode needs a TLS-capable handler, so the handler has to be set before the mode.
    EXPECT_THROW(client.SetUseTLS(utUseRequireTLS), ECvTLSClientSSLIOHandlerRequred);
    client.SetIOHandler(&handler);

    // Only the two standard ports are moved. Leaving implicit TLS turns 465 into 25 and entering
    // it turns 25 into 465, while a port chosen by the user, such as 587, stays in each mode.
    client.SetPort(465);
    client.SetUseTLS(utUseExplicitTLS);
    EXPECT_EQ(client.Port(), 25);
    client.SetUseTLS(utUseImplicitTLS);
    EXPECT_EQ(client.Port(), 465);
    client.SetUseTLS(utNoTLSSupport);
    EXPECT_EQ(client.Port(), 25);
    client.SetPort(587);
    client.SetUseTLS(utUseImplicitTLS);
    client.SetUseTLS(utUseRequireTLS);
    EXPECT_EQ(client.Port(), 587);

    // A handler that is not a TLS handler (or none) turns TLS off, with the port rule.
    client.SetUseTLS(utUseExplicitTLS);
    // The port is set to 465 while explicit TLS is active and stays there, because the rule runs
    // on a mode change. Removing the handler causes such a change, and the port goes to 25.
    client.SetPort(465);
    client.SetIOHandler(nullptr);
    EXPECT_EQ(client.UseTLS(), utNoTLSSupport);
    EXPECT_EQ(client.Port(), 25);
}

TEST(CvSMTP, EhloOffTurnsStartTlsAndPipeliningOff)
{
    TCvSSLIOHandlerSocketOpenSSL handler;
    TCvSMTP client;
    client.SetIOHandler(&handler);
    client.SetUseTLS(utUseRequireTLS);
    client.SetPipeLine(true);
    client.SetAuthType(satNone);
    // STARTTLS and PIPELINING are learned from the EHLO reply, so both settings make no sense
    // without it. The authentication type also goes back from satNone to satDefault.
    client.SetUseEhlo(false);
    EXPECT_EQ(client.UseTLS(), utNoTLSSupport);
    EXPECT_FALSE(client.PipeLine());
    EXPECT_EQ(client.AuthType(), satDefault);
    // The dependency works the other way too: asking for TLS switches EHLO on again.
    client.SetUseTLS(utUseExplicitTLS);
    EXPECT_TRUE(client.UseEhlo());
}

TEST_F(CvScriptedSMTPTest, TlsModeCannotChangeWhileConnected)
{
    Connect(Greeting + "250 ok\r\n250 still here\r\n");
    EXPECT_THROW(FClient.SetUseTLS(utUseRequireTLS), ECvTLSClientCanNotSetWhileConnected);
}

// The three decisions taken when TLS cannot be had, over a fake TLS handler.
class CvStartTlsDecisionTest : public ::testing::Test {
protected:
    // The account is filled in so that a login attempted without TLS would show up in the recorded
    // output.
    CvStartTlsDecisionTest()
    {
        FClient.SetHost(QStringLiteral("mail.example.org"));
        FClient.SetIOHandler(&FHandler);
        FClient.SetUsername(QStringLiteral("user"));
        FClient.SetPassword(QStringLiteral("secret"));
    }

    // Sets the mode before connecting, because it cannot be changed on an open connection.
    // STARTTLS is not sent here but by Authenticate, so clearing the output leaves the tests with
    // the TLS decision and the login only.
    void Connect(TCvUseTLS AMode, const QByteArray& AScript)
    {
        FClient.SetUseTLS(AMode);
        FHandler.SetInput(AScript);
        FClient.Connect();
        FHandler.Output.clear();
    }

    // Comes before FClient so that it is destroyed after the client that points to it.
    TCvFakeTLSHandler FHandler;
    TCvTestSMTP FClient;
};

TEST_F(CvStartTlsDecisionTest, RequiredTlsNotOfferedFailsBeforeAnyCredential)
{
    // AUTH LOGIN is announced, so a login would be possible in clear. The output of a lone QUIT
    // proves that the client gave up first.
    Connect(utUseRequireTLS, Greeting + "250-mail\r\n250 AUTH LOGIN\r\n221 bye\r\n");
    const auto e = CaptureError<ECvTLSClientTLSNotAvailable>([&] { FClient.Authenticate(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Message(), QStringLiteral("Start SSL negotiation command failed."));
    EXPECT_EQ(FHandler.Output, QByteArray("QUIT\r\n"));
    EXPECT_FALSE(FHandler.Opened());
}

TEST_F(CvStartTlsDecisionTest, RequiredTlsRefusedFailsBeforeAnyCredential)
{
    // STARTTLS is offered this time but answered with 454. The 221 is for the QUIT that follows,
    // and no AUTH line comes between the two commands.
    Connect(utUseRequireTLS, Greeting + "250-mail\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n"
                                        "454 4.7.0 not now\r\n221 bye\r\n");
    const auto e = CaptureError<ECvTLSClientTLSNotAvailable>([&] { FClient.Authenticate(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Message(), QStringLiteral("SSL is not available on this server."));
    EXPECT_EQ(FHandler.Output, QByteArray("STARTTLS\r\nQUIT\r\n"));
}

TEST_F(CvStartTlsDecisionTest, FailedHandshakeClosesWithoutSendingAnythingInClear)
{
    Connect(utUseRequireTLS, Greeting + "250-mail\r\n250 STARTTLS\r\n220 go ahead\r\n");
    // Can be set after connecting, since the handshake only happens inside Authenticate, once the
    // 220 has been read.
    FHandler.HandshakeFails = true;
    const auto e = CaptureError<ECvTLSClientTLSHandShakeFailed>([&] { FClient.Authenticate(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Message(), QStringLiteral("SSL is not available on this server."));
    // After a failed handshake the state of the connection is unknown to both sides, so not even
    // QUIT is written.
    EXPECT_EQ(FHandler.Output, QByteArray("STARTTLS\r\n"));
    EXPECT_FALSE(FClient.DidAuthenticate());
}

// RFC 4954, 4: PLAIN carries the credentials in its first line, one exchange instead of three;
// it is used only inside TLS, and only where the server offers it.
TEST_F(CvStartTlsDecisionTest, PlainWithInitialResponseInsideTlsElseLogin)
{
    const struct {
        const char* Why;
        TCvUseTLS Mode;
        const char* Mechanisms;
        const char* Replies;
        const char* Login;
    } rows[] = {
        {"PLAIN offered inside TLS", utUseRequireTLS, "250 AUTH LOGIN PLAIN\r\n", "235 ok\r\n",
         "AUTH PLAIN AHVzZXIAc2VjcmV0\r\n"},
        {"only LOGIN offered inside TLS", utUseRequireTLS, "250 AUTH LOGIN\r\n",
         "334 a\r\n334 b\r\n235 ok\r\n", "AUTH LOGIN\r\ndXNlcg==\r\nc2VjcmV0\r\n"},
        {"PLAIN offered without TLS", utNoTLSSupport, "250 AUTH PLAIN LOGIN\r\n",
         "334 a\r\n334 b\r\n235 ok\r\n", "AUTH LOGIN\r\ndXNlcg==\r\nc2VjcmV0\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        const bool tls = row.Mode == utUseRequireTLS;
        const QByteArray capabilities =
            QByteArray("250-mail\r\n") + (tls ? "250-STARTTLS\r\n" : "") + row.Mechanisms;
        const QByteArray afterTls = tls ? "220 go\r\n" + capabilities : QByteArray();
        Connect(row.Mode, Greeting + capabilities + afterTls + row.Replies);
        EXPECT_TRUE(FClient.Authenticate());
        const QByteArray login = FHandler.Output.mid(FHandler.Output.indexOf("AUTH"));
        EXPECT_EQ(login, QByteArray(row.Login));
        FClient.Disconnect(false);
    }
}

TEST_F(CvStartTlsDecisionTest, CapabilitiesAreReadAgainInsideTls)
{
    // Before TLS the server offers no AUTH; inside TLS it does.
    Connect(utUseRequireTLS, Greeting + "250-mail\r\n250 STARTTLS\r\n220 go ahead\r\n"
                                        "250-mail\r\n250 AUTH LOGIN\r\n334 VXNlcm5hbWU6\r\n"
                                        "334 UGFzc3dvcmQ6\r\n235 ok\r\n");
    EXPECT_TRUE(FClient.Authenticate());
    EXPECT_EQ(FHandler.Output, QByteArray("STARTTLS\r\n<TLS>EHLO client.example\r\nAUTH LOGIN\r\n"
                                          "dXNlcg==\r\nc2VjcmV0\r\n"));
    EXPECT_FALSE(FHandler.PassThrough());
}

TEST_F(CvStartTlsDecisionTest, ExplicitTlsAsksTheNotificationsWithTheirDefaults)
{
    // Records the value VContinue has on entry, which is the decision taken if a notification
    // leaves it alone.
    std::vector<bool> asked;
    FClient.SetOnTLSNotAvailable(
        [&](TCvExplicitTLSClient&, bool& VContinue) { asked.push_back(VContinue); });
    Connect(utUseExplicitTLS, Greeting + "250-mail\r\n250 AUTH LOGIN\r\n334 x\r\n334 y\r\n"
                                         "235 ok\r\n");
    EXPECT_TRUE(FClient.Authenticate());
    // When the server does not offer TLS, the default is to go on, and the login below is then
    // sent in clear.
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_EQ(FHandler.Output, QByteArray("AUTH LOGIN\r\ndXNlcg==\r\nc2VjcmV0\r\n"));
    FClient.Disconnect(false);

    // A refused STARTTLS goes on only when the notification says so.
    FClient.SetOnTLSNegCmdFailed([&](TCvExplicitTLSClient&, bool& VContinue) {
        asked.push_back(VContinue);
        VContinue = true;
    });
    Connect(utUseExplicitTLS, Greeting + "250-mail\r\n250 STARTTLS\r\n502 no\r\n");
    // Without a user name Authenticate returns false and sends no login, so the script can end
    // with the refused STARTTLS.
    FClient.SetUsername(QString());
    EXPECT_FALSE(FClient.Authenticate());
    // The second entry is false: a refused STARTTLS stops by default, and the connection went on
    // only because the notification set the flag.
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    FClient.Disconnect(false);

    // Without that notification the refusal ends the connection.
    FClient.SetOnTLSNegCmdFailed(nullptr);
    Connect(utUseExplicitTLS, Greeting + "250-mail\r\n250 STARTTLS\r\n502 no\r\n221 bye\r\n");
    const auto e = CaptureError<ECvTLSClientTLSNotAvailable>([&] { FClient.Authenticate(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Message(), QStringLiteral("Start SSL negotiation command failed."));
}

} // namespace
