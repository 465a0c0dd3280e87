#include "platform/CvIOHandlerSocket.h"
#include "platform/CvCancellation.h"
#include "platform/CvSocketError.h"
#include "tests/support/CvErrorCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A TCP listener on 127.0.0.1 whose first accepted connection is handed to a script running on
// its own thread.
class TLoopbackPeer {
public:
    explicit TLoopbackPeer(int ABacklog = 4)
    {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(FListener, ABacklog) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        FPort = ntohs(address.sin_port);
    }
    ~TLoopbackPeer()
    {
        WaitUntilClosed();
        ::close(FListener);
    }

    // Returns once the script has ended and the connection is closed.
    void WaitUntilClosed()
    {
        if (FThread.joinable())
            FThread.join();
    }

    quint16 Port() const { return FPort; }

    void Serve(std::function<void(int)> AScript)
    {
        FThread = std::thread([this, script = std::move(AScript)] {
            const int connection = ::accept(FListener, nullptr, nullptr);
            if (connection < 0)
                return;
            script(connection);
            ::close(connection);
        });
    }

private:
    int FListener = -1;
    quint16 FPort = 0;
    std::thread FThread;
};

QByteArray ReadLine(int ASocket)
{
    QByteArray line;
    char c = 0;
    while (::recv(ASocket, &c, 1, 0) == 1 && c != '\n')
        line += c;
    return line;
}

void SendText(int ASocket, const char* AText)
{
    ::send(ASocket, AText, strlen(AText), MSG_NOSIGNAL);
}

void Aim(TCvIOHandlerSocket& AHandler, quint16 APort)
{
    AHandler.SetHost(QStringLiteral("127.0.0.1"));
    AHandler.SetPort(APort);
}

TEST(CvIOHandlerSocket, ExchangesLinesWithAPeer)
{
    TLoopbackPeer peer;
    QByteArray received;
    peer.Serve([&](int s) {
        received = ReadLine(s);
        SendText(s, "250 ok\r\n");
    });
    TCvIOHandlerSocket handler;
    Aim(handler, peer.Port());
    handler.Open();
    EXPECT_TRUE(handler.Opened());
    handler.WriteLn(QStringLiteral("EHLO there"));
    EXPECT_EQ(handler.ReadLn(), QStringLiteral("250 ok"));
    handler.Close();
    handler.Close();
    EXPECT_FALSE(handler.Opened());
    EXPECT_FALSE(handler.Connected());
    EXPECT_EQ(received, QByteArray("EHLO there\r"));
}

// RFC 5321, 4.1.3: the address literal a client without a domain names itself by in EHLO.
TEST(CvIOHandlerSocket, LocalAddressLiteralOfTheConnection)
{
    TLoopbackPeer peer;
    peer.Serve([](int s) { ReadLine(s); });
    TCvIOHandlerSocket handler;
    EXPECT_EQ(handler.LocalAddressLiteral(), QString()) << "not connected";
    Aim(handler, peer.Port());
    handler.Open();
    EXPECT_EQ(handler.LocalAddressLiteral(), QStringLiteral("[127.0.0.1]"));
    handler.WriteLn(QStringLiteral("bye"));
    handler.Close();
}

TEST(CvIOHandlerSocket, ConnectedSeesAPeerCloseOnlyOnceItsDataIsRead)
{
    TLoopbackPeer peer;
    peer.Serve([](int s) {
        SendText(s, "421 bye\r\n");
        ::shutdown(s, SHUT_WR);
        ReadLine(s); // keep the socket until the client is done
    });
    TCvIOHandlerSocket handler;
    Aim(handler, peer.Port());
    handler.SetReadTimeout(5000);
    handler.Open();
    // Whatever has arrived yet, unread data keeps the connection "connected".
    EXPECT_EQ(handler.ReadLn(), QStringLiteral("421 bye"));
    bool closed = false;
    for (int i = 0; i < 200 && !closed; ++i) {
        closed = !handler.Connected();
        if (!closed)
            usleep(10000);
    }
    EXPECT_TRUE(closed);
    EXPECT_THROW(handler.ReadLn(), ECvConnClosedGracefully);
    EXPECT_THROW(handler.WriteLn(QStringLiteral("QUIT")), ECvConnClosedGracefully);
}

TEST(CvIOHandlerSocket, ReadGivesUpAfterReadTimeout)
{
    TLoopbackPeer peer;
    peer.Serve([](int s) { ReadLine(s); });
    TCvIOHandlerSocket handler;
    Aim(handler, peer.Port());
    handler.SetReadTimeout(100);
    handler.Open();
    EXPECT_TRUE(ThrowsWithMessage<ECvReadTimeout>([&] { handler.ReadLn(); },
                                                  QStringLiteral("Read timed out.")));
    handler.WriteLn(QStringLiteral("done"));
}

TEST(CvIOHandlerSocket, WritingToAResetPeerRaisesInsteadOfKillingTheProgram)
{
    std::signal(SIGPIPE, SIG_DFL);
    TLoopbackPeer peer;
    peer.Serve([](int s) {
        SendText(s, "x\n");
        // A reset that overtakes the line discards it unread: reset only once it was read.
        ReadLine(s);
        const linger abort{1, 0};
        ::setsockopt(s, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    });
    TCvIOHandlerSocket handler;
    Aim(handler, peer.Port());
    handler.SetReadTimeout(5000);
    handler.Open();
    EXPECT_EQ(handler.ReadLn(), QStringLiteral("x"));
    handler.WriteLn(QStringLiteral("read"));
    // Until the reset has happened the socket buffers would swallow every block.
    peer.WaitUntilClosed();
    const QByteArray block(65536, 'a');
    EXPECT_ANY_THROW({
        for (int i = 0; i < 100; ++i)
            handler.Write(block);
    });
}

TEST(CvIOHandlerSocket, ConnectTimeoutWhenThePeerDoesNotAnswer)
{
    // A listener whose accept queue is full: further connection attempts get no answer.
    TLoopbackPeer peer(0);
    std::vector<std::unique_ptr<TCvIOHandlerSocket>> fillers;
    bool timedOut = false;
    for (int i = 0; i < 8 && !timedOut; ++i) {
        auto handler = std::make_unique<TCvIOHandlerSocket>();
        Aim(*handler, peer.Port());
        handler->SetConnectTimeout(200);
        try {
            handler->Open();
            fillers.push_back(std::move(handler));
        } catch (const ECvConnectTimeout& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Connect timed out."));
            EXPECT_FALSE(handler->Opened());
            timedOut = true;
        }
    }
    EXPECT_TRUE(timedOut);
}

TEST(CvIOHandlerSocket, RefusedConnectionIsASocketErrorWithTheSystemText)
{
    quint16 port;
    {
        TLoopbackPeer closed;
        port = closed.Port();
    }
    TCvIOHandlerSocket handler;
    Aim(handler, port);
    const auto error = CaptureError<ECvSocketError>([&] { handler.Open(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->LastError(), ECONNREFUSED);
    EXPECT_EQ(error->Message(), QStringLiteral("Socket Error # %1\n%2")
                                    .arg(ECONNREFUSED)
                                    .arg(QString::fromLocal8Bit(strerror(ECONNREFUSED))));
    EXPECT_FALSE(handler.Opened());
}

// A wait on a silent peer ends as soon as another thread cancels the work, long before any
// time-out or read deadline; a cancellation made before the wait ends it without waiting at all.
TEST(CvIOHandlerSocket, CancellingFromAnotherThreadEndsAWaitAtOnce)
{
    for (const bool cancelFirst : {false, true})
        for (const bool deadline : {false, true}) {
            SCOPED_TRACE(cancelFirst ? "cancelled before the read" : "cancelled during the read");
            SCOPED_TRACE(deadline ? "read deadline" : "read time-out");
            TLoopbackPeer peer;
            peer.Serve([](int s) { ReadLine(s); });
            TCvIOHandlerSocket handler;
            Aim(handler, peer.Port());
            handler.SetReadTimeout(60000);
            if (deadline)
                handler.SetReadDeadline(TCvDeadline::After(60000));
            handler.Open();
            TCvCancellation cancellation;
            if (cancelFirst)
                cancellation.Cancel();
            std::thread canceller([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                cancellation.Cancel();
            });
            {
                const TCvCancellationScope scope(cancellation);
                EXPECT_TRUE(ThrowsWithMessage<ECvCancelled>([&] { handler.ReadLn(); },
                                                            QStringLiteral("Aborted.")));
            }
            canceller.join();
            EXPECT_EQ(TCvCancellation::Current(), nullptr) << "the scope ended";
            handler.Close();
        }
}

// A read deadline bounds the whole of several reads, whatever the read time-out: a peer that
// sends a byte every 50 ms never lets a single wait run out, yet the line is given up at once
// when the deadline has passed.
TEST(CvIOHandlerSocket, AReadDeadlineBoundsEveryWaitTogether)
{
    TLoopbackPeer peer;
    std::atomic<bool> stop{false};
    peer.Serve([&](int s) {
        for (int i = 0; i < 200 && !stop; ++i) {
            SendText(s, "x");
            usleep(50000);
        }
    });
    TCvIOHandlerSocket handler;
    Aim(handler, peer.Port());
    handler.SetReadTimeout(5000);
    handler.Open();
    handler.SetReadDeadline(TCvDeadline::After(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(handler.ReadLn(), ECvReadTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1300));
    stop = true;
    handler.Close();
}

} // namespace
