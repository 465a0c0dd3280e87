// The TLS handler keeps its client context between sessions; the trusted roots it verifies with
// must still be the ones on disk and in the environment at each handshake.

#include "platform/CvSSLIOHandlerSocketOpenSSL.h"
#include "platform/CvSocketError.h"

#include "ScopedEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A TLS server on 127.0.0.1 that answers handshakes, one connection at a time, until destroyed.
class TTlsPeer {
public:
    TTlsPeer(const QString& ACertificate, const QString& AKey)
    {
        FContext.reset(SSL_CTX_new(TLS_server_method()));
        SSL_CTX_use_certificate_chain_file(FContext.get(), ACertificate.toLocal8Bit().constData());
        SSL_CTX_use_PrivateKey_file(FContext.get(), AKey.toLocal8Bit().constData(),
                                    SSL_FILETYPE_PEM);
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(FListener, 4) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TTlsPeer()
    {
        ::shutdown(FListener, SHUT_RDWR); // ends the accept loop
        FThread.join();
        ::close(FListener);
    }
    TTlsPeer(const TTlsPeer&) = delete;
    TTlsPeer& operator=(const TTlsPeer&) = delete;

    quint16 Port() const { return FPort; }

private:
    struct TContextDeleter {
        void operator()(SSL_CTX* AContext) const { SSL_CTX_free(AContext); }
    };

    void Serve()
    {
        // A client that rejects the certificate hangs up mid-handshake; writing to it must not
        // end the test program. The signal stays pending on this thread and dies with it.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        for (;;) {
            const int connection = ::accept(FListener, nullptr, nullptr);
            if (connection < 0)
                return;
            SSL* session = SSL_new(FContext.get());
            SSL_set_fd(session, connection);
            if (SSL_accept(session) == 1) {
                char byte = 0;
                SSL_read(session, &byte, 1); // until the client closes
            }
            SSL_free(session);
            ::close(connection);
        }
    }

    std::unique_ptr<SSL_CTX, TContextDeleter> FContext;
    int FListener = -1;
    quint16 FPort = 0;
    std::thread FThread;
};

class CvSSLTrustReloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FPki.isValid());
        const int made = QProcess::execute(
            QStringLiteral("sh"), {QStringLiteral(CORVELLE_SOURCE_DIR) +
                                       QStringLiteral("/tests/integration/make_test_pki.sh"),
                                   FPki.path()});
        ASSERT_EQ(made, 0);
        FPeer = std::make_unique<TTlsPeer>(Pki("localhost.pem"), Pki("localhost.key"));
    }

    QString Pki(const char* AName) const { return FPki.filePath(QString::fromLatin1(AName)); }

    // Puts a copy of ASource in the trust file's place, as a package update replaces it.
    void Trust(const char* ASource)
    {
        const QString copy = TrustFile() + QStringLiteral(".new");
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(Pki(ASource), copy));
        ASSERT_EQ(::rename(copy.toLocal8Bit().constData(), TrustFile().toLocal8Bit().constData()),
                  0);
    }
    QString TrustFile() const { return FPki.filePath(QStringLiteral("trust.pem")); }

    // One session with implicit TLS: true when the handshake and verification succeeded.
    bool Handshakes()
    {
        TCvSSLIOHandlerSocketOpenSSL handler;
        handler.SetHost(QStringLiteral("localhost"));
        handler.SetPort(FPeer->Port());
        handler.SetPassThrough(false);
        try {
            handler.Open();
        } catch (const ECvOSSLConnectError&) {
            return false;
        }
        handler.Close();
        return true;
    }

    QTemporaryDir FPki;
    std::unique_ptr<TTlsPeer> FPeer;
};

TEST_F(CvSSLTrustReloadTest, AReplacedTrustFileIsReadAtTheNextHandshake)
{
    const TScopedEnvironment file("SSL_CERT_FILE", TrustFile().toLocal8Bit());
    const TScopedEnvironment folder("SSL_CERT_DIR",
                                    FPki.filePath(QStringLiteral("none")).toLocal8Bit());
    Trust("ca.pem");
    EXPECT_TRUE(Handshakes());
    EXPECT_TRUE(Handshakes()); // the same roots again
    Trust("selfsigned.pem");   // no longer trusts the server's issuer
    EXPECT_FALSE(Handshakes());
    Trust("ca.pem");
    EXPECT_TRUE(Handshakes());
}

TEST_F(CvSSLTrustReloadTest, AnotherTrustFileInTheEnvironmentIsUsedAtTheNextHandshake)
{
    const TScopedEnvironment folder("SSL_CERT_DIR",
                                    FPki.filePath(QStringLiteral("none")).toLocal8Bit());
    {
        const TScopedEnvironment file("SSL_CERT_FILE", Pki("ca.pem").toLocal8Bit());
        EXPECT_TRUE(Handshakes());
    }
    const TScopedEnvironment file("SSL_CERT_FILE", Pki("selfsigned.pem").toLocal8Bit());
    EXPECT_FALSE(Handshakes());
}

} // namespace
