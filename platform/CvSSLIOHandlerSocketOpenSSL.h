#pragma once
// The TLS transport: a socket handler that runs an OpenSSL 3 client session over its TCP
// connection (see TCvSSLIOHandlerSocketBase for the PassThrough switch).
//
// The handshake requires TLS 1.2 or later, sends the host name (SNI) and verifies the server's
// certificate chain against the trusted roots and against Host() (an address literal is checked
// against the certificate's IP entries). A later handshake with the same host and port may
// resume the session of the last verified one (CvSSLClientContexts.h).
// Any failure closes the handler and throws:
// ECvOSSLCouldNotLoadSSLLibrary "Could not load SSL library." when OpenSSL cannot be set up,
// ECvOSSLCertificateError (an ECvOSSLConnectError) with CvCertificateRefusal's words when the
// server's certificate does not verify, ECvOSSLConnectError with OpenSSL's error text when the
// handshake fails otherwise,
// ECvOSSLUnexpectedPlaintext when the peer had already sent bytes in clear before the handshake
// (they could be forged replies and are never read), ECvReadTimeout when the whole handshake
// has not ended within OperationTimeoutMs() of its start, however the peer doles out its
// records. Inside the session a send gives up when it cannot progress for OperationTimeoutMs();
// waiting for data to arrive follows the deadline the line reader passes down.

#include "platform/CvSSLIOHandlerSocketBase.h"
#include "platform/CvSSLOptions.h"

#include <QByteArray>
#include <memory>

struct ssl_st;
struct ssl_ctx_st;

class TCvSSLIOHandlerSocketOpenSSL : public TCvSSLIOHandlerSocketBase {
public:
    TCvSSLIOHandlerSocketOpenSSL();
    ~TCvSSLIOHandlerSocketOpenSSL() override;

    TCvSSLOptions& SSLOptions() { return FSSLOptions; }
    const TCvSSLOptions& SSLOptions() const { return FSSLOptions; }
    void SetSSLOptions(const TCvSSLOptions& AValue) { FSSLOptions = AValue; }

    // The negotiated protocol ("TLSv1.3") while a session is up, else empty.
    QString SessionProtocol() const;
    // The subject of the server's verified certificate ("CN=mail.example.org") while a session
    // is up, else empty. The text is the certificate's, shown as plain text only.
    QString PeerCertificateSubject() const;

protected:
    void DoOpen() override;
    void DoClose() noexcept override;
    void WriteDirect(const char* AData, qsizetype ALength) override;
    qsizetype ReadFromSource(char* AData, qsizetype AMax, const TCvDeadline& ADeadline) override;
    bool PeerClosed() override;
    void StartTLS() override;
    void EndTLS() noexcept override;

private:
    struct TSSLDeleter {
        void operator()(ssl_st* ASSL) const noexcept;
    };
    using TSSLPtr = std::unique_ptr<ssl_st, TSSLDeleter>;

    bool TLSActive() const { return FSSL != nullptr; }
    void RefuseUnreadPlaintext();
    void SetPeerName(ssl_st* ASSL);
    void Handshake();
    // Waits for what the last SSL call asked for: readable input until AReadDeadline, room to
    // send until AWriteDeadline. False when the deadline passed first.
    bool WaitForSSL(int ASSLError, const TCvDeadline& AReadDeadline,
                    const TCvDeadline& AWriteDeadline);
    [[noreturn]] void FailSession(int ASSLError, bool AInHandshake);

    TCvSSLOptions FSSLOptions;
    TSSLPtr FSSL;
    // Whom the session verified (host and port): kept sessions are offered to the same peer only.
    QByteArray FPeer;
    // After a fatal error OpenSSL must not be asked to send close_notify.
    bool FSessionBroken = false;
};
