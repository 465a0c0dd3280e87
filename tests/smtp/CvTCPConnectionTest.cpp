/*
 * Checks the command and reply layer beneath the SMTP client, first over an in-memory handler with
 * scripted replies, then over real loopback sockets. The scripted tests cover how replies are
 * parsed, which codes raise an exception and what may be written as a command. The socket tests
 * cover connecting, giving up on a silent server, and how settings move when the client's handler
 * is exchanged.
 */
#include "platform/CvIOHandlerMemory.h"
#include "platform/CvSocketError.h"
#include "smtp/CvReplySMTP.h"
#include "smtp/CvTCPClient.h"

#include "tests/support/CvErrorCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// An SMTP-flavoured connection over a memory handler whose input is the scripted peer.
class CvTCPConnectionTest : public ::testing::Test {
protected:
    // The factory makes the connection parse replies as SMTP ones, which is what splits an
    // enhanced code such as 5.1.1 from the text.
    CvTCPConnectionTest() : FConnection(&TCvReplySMTP::Create) { FConnection.SetIOHandler(&FPeer); }

    // Declared before the connection that points to it: members are destroyed in reverse order, so
    // the handler outlives its user.
    TCvIOHandlerMemory FPeer;
    TCvTCPConnection FConnection;
};

TEST_F(CvTCPConnectionTest, AnyCodeIsAcceptedWithMinusOne)
{
    // No expected code is passed, so even a 554 is returned to the caller instead of being thrown.
    FPeer.SetInput("554 5.7.1 go away\r\n");
    EXPECT_EQ(FConnection.SendCmd(QStringLiteral("NOOP")), 554);
    EXPECT_EQ(FPeer.Output(), QByteArray("NOOP\r\n"));
}

TEST_F(CvTCPConnectionTest, RefusedCodeRaisesTheReplyAndLeavesTheConnectionOpen)
{
    FPeer.SetInput("550 5.1.1 no such user\r\n");
    const auto e = CaptureError<ECvSMTPReplyError>([&] {
        FConnection.SendCmd(QStringLiteral("RCPT TO:<x@y>"), TCvReplyCodes{250, 251});
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 550);
    EXPECT_EQ(e->EnhancedCode().ReplyAsStr(), QStringLiteral("5.1.1"));
    EXPECT_EQ(e->Message(), QStringLiteral("no such user\r\n"));
    // A refusal is an answer, not a broken connection: the handler stays open for the next
    // command, and the reply can still be read from LastCmdResult.
    EXPECT_TRUE(FPeer.Opened());
    EXPECT_EQ(FConnection.LastCmdResult().NumericCode(), 550);
}

TEST_F(CvTCPConnectionTest, BlankLinesBetweenReplyLinesAndBareLfAreTolerated)
{
    // An empty line and one of blanks stand between the two reply lines, and the last ends in a
    // bare LF. Neither filler line may end the reply or show up in its text.
    FPeer.SetInput("250-a\r\n\r\n   \n250 b\n");
    EXPECT_EQ(FConnection.GetResponse(250), 250);
    EXPECT_EQ(FConnection.LastCmdResult().Text(), (QStringList{"a", "b"}));
}

TEST_F(CvTCPConnectionTest, CommandsAreSevenBitAndLineBreaksAreRefusedBeforeWriting)
{
    FPeer.SetInput("250 ok\r\n");
    FConnection.SendCmd(QStringLiteral("VRFY J\u00f6rg"), 250);
    // The one character outside ASCII becomes a single "?". Taking the output also empties it,
    // which the checks in the loop below rely on.
    EXPECT_EQ(FPeer.TakeOutput(), QByteArray("VRFY J?rg\r\n"));

    // CR LF, a lone LF and a lone CR are each refused, since a break inside a command could be
    // read as the start of another.
    for (const QString& smuggled : {QStringLiteral("RCPT TO:<a@b>\r\nRCPT TO:<c@d>"),
                                    QStringLiteral("MAIL FROM: <a\n>"), QStringLiteral("x\r")}) {
        EXPECT_THROW(FConnection.SendCmd(smuggled), ECvInvalidCommand);
        EXPECT_TRUE(FPeer.Output().isEmpty());
    }
}

TEST_F(CvTCPConnectionTest, TextCodeFormsCompareIgnoringCase)
{
    FPeer.SetInput("334 VXNlcm5hbWU6\r\n235 ok\r\n");
    EXPECT_EQ(FConnection.SendCmdText(QStringLiteral("AUTH X"), QStringLiteral("334")),
              QStringLiteral("334"));
    // 235 reports success in SMTP, yet it throws here because only the code asked for is accepted.
    EXPECT_THROW(FConnection.SendCmdText(QStringLiteral("abc"), QStringLiteral("334")),
                 ECvSMTPReplyError);
}

TEST_F(CvTCPConnectionTest, PeerThatClosesMidReplyIsReported)
{
    // The hyphen announces a further line that never comes, so the client must report the close
    // and not return the half reply as 250.
    FPeer.SetInput("250-first\r\n");
    EXPECT_THROW(FConnection.GetResponse(), ECvConnClosedGracefully);
}

TEST(CvTCPConnection, WithoutHandlerNothingCanBeSent)
{
    TCvTCPConnection connection;
    const auto e = CaptureError<ECvNotConnected>([&] { connection.SendCmd(QStringLiteral("X")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Message(), QStringLiteral("Not Connected"));
    EXPECT_THROW(connection.GetResponse(), ECvNotConnected);
    EXPECT_FALSE(connection.Connected());
}

TEST(CvTCPConnection, DisconnectClosesTheHandlerAndNotifies)
{
    TCvIOHandlerMemory peer;
    int notified = 0;
    {
        // The inner scope ends the connection's life before the checks, so the count of 1 covers
        // both Disconnect calls and the destructor, and peer is still there to be asked.
        TCvTCPConnection connection;
        connection.SetIOHandler(&peer);
        connection.SetOnDisconnected([&] { ++notified; });
        connection.Disconnect();
        connection.Disconnect();
    }
    EXPECT_FALSE(peer.Opened());
    EXPECT_EQ(notified, 1);
}

TEST(CvTCPClientCustom, ConnectChecksHostAndPortBeforeAnyNetworkActivity)
{
    TCvTCPClientCustom client;
    // The host is checked first: with both missing the host error is raised, and the port error
    // shows only once a host is set.
    EXPECT_THROW(client.Connect(), ECvHostRequired);
    client.SetHost(QStringLiteral("127.0.0.1"));
    EXPECT_THROW(client.Connect(), ECvPortRequired);
    EXPECT_FALSE(client.IOHandler()->Opened());
    EXPECT_FALSE(client.Connected());
}

// A listening socket on 127.0.0.1 that never answers (the kernel completes the connection).
class TSilentListener {
public:
    // The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads it
    // back. ADD_FAILURE is used because a fatal assertion returns from its function, which a
    // constructor does not allow.
    TSilentListener()
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(FSocket, 4) != 0 ||
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen";
        FPort = ntohs(address.sin_port);
    }
    // After Stop the member is -1, so this close fails without effect and cannot hit a descriptor
    // number reused in the meantime.
    ~TSilentListener() { ::close(FSocket); }
    quint16 Port() const { return FPort; }
    // Closes the listener: later connections are refused.
    void Stop() { ::close(std::exchange(FSocket, -1)); }

private:
    int FSocket = -1;
    quint16 FPort = 0;
};

// The client's bound on a reply, raised from a test so it is short.
class TShortBoundClient : public TCvTCPClientCustom {
public:
    // 150 ms replaces the default of 60000 ms, which the test would otherwise have to sit out.
    TShortBoundClient() { SetReplyTimeoutBound(150); }
};

TEST(CvTCPClientCustom, SilentServerIsGivenUpOnEvenWithoutReadTimeout)
{
    TSilentListener server;
    TShortBoundClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(server.Port());
    // Without a read timeout of its own, only the reply bound can end the wait below, so the test
    // would prove nothing if this differed.
    ASSERT_EQ(client.ReadTimeout(), -1);
    client.Connect();
    EXPECT_TRUE(client.ManagedIOHandler());
    ASSERT_NE(client.Socket(), nullptr);
    EXPECT_EQ(client.ConnectTimeout(), 0) << "the setting is left as the caller made it";
    EXPECT_EQ(client.Socket()->ConnectTimeoutMs(), 30000) << "the socket's own connect bound";
    const auto e = CaptureError<ECvReadTimeout>([&] { client.GetResponse(220); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Message(), QStringLiteral("Read timed out."));
    // The handler's own setting is left as the caller made it.
    EXPECT_EQ(client.IOHandler()->ReadTimeout(), -1);
}

TEST(CvTCPClientCustom, FailedConnectLeavesTheHandlerClosed)
{
    TSilentListener server;
    // The port is noted and the listener closed, so the connection attempt is refused at once
    // instead of timing out.
    const quint16 port = server.Port();
    server.Stop();
    TCvTCPClientCustom client;
    const auto e =
        CaptureError<ECvSocketError>([&] { client.Connect(QStringLiteral("127.0.0.1"), port); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->LastError(), ECONNREFUSED);
    EXPECT_TRUE(e->Message().startsWith(QStringLiteral("Socket Error # %1\n").arg(ECONNREFUSED)));
    EXPECT_FALSE(client.IOHandler()->Opened());
    EXPECT_FALSE(client.Connected());
}

// Host, port and time-outs live in the client's handler alone: a handler set in its place, or
// the client's own one put back, takes them over, and a setter reaches the handler at once.
TEST(CvTCPClientCustom, HostPortAndTimeoutsAreHeldOnceAndTakenOverByANewHandler)
{
    TCvTCPClientCustom client;
    client.SetHost(QStringLiteral("mail.example.org"));
    client.SetPort(587);
    client.SetConnectTimeout(1234);
    client.SetReadTimeout(5678);
    // Destroyed before client, being declared after it; the later SetIOHandler(nullptr) detaches
    // it in time.
    TCvIOHandlerMemory borrowed;
    client.SetIOHandler(&borrowed);
    EXPECT_EQ(borrowed.Host(), QStringLiteral("mail.example.org"));
    EXPECT_EQ(borrowed.Port(), 587);
    EXPECT_EQ(borrowed.ConnectTimeout(), 1234);
    EXPECT_EQ(borrowed.ReadTimeout(), 5678);
    client.SetPort(25);
    EXPECT_EQ(borrowed.Port(), 25);
    // Passing null brings back the client's own socket handler, which must take over the current
    // port, 25, and not the 587 it held before the exchange.
    client.SetIOHandler(nullptr);
    ASSERT_NE(client.Socket(), nullptr);
    EXPECT_TRUE(client.ManagedIOHandler());
    EXPECT_EQ(client.Socket()->Host(), QStringLiteral("mail.example.org"));
    EXPECT_EQ(client.Socket()->Port(), 25);
    EXPECT_EQ(client.Socket()->ReadTimeout(), 5678);
}

} // namespace
