#include "platform/CvSSLIOHandlerSocketOpenSSL.h"

#include "platform/CvCertificateRefusal.h"
#include "platform/CvOpenSSLSocketBio.h"
#include "platform/CvSSLClientContexts.h"
#include "platform/CvSocketError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

namespace {

bool IsAddressLiteral(const QByteArray& AHost)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, AHost.constData(), address) == 1 ||
           inet_pton(AF_INET6, AHost.constData(), address) == 1;
}

} // namespace

void TCvSSLIOHandlerSocketOpenSSL::TSSLDeleter::operator()(ssl_st* ASSL) const noexcept
{
    SSL_free(ASSL);
}

TCvSSLIOHandlerSocketOpenSSL::TCvSSLIOHandlerSocketOpenSSL() = default;

TCvSSLIOHandlerSocketOpenSSL::~TCvSSLIOHandlerSocketOpenSSL()
{
    // FPeer is declared after FSSL and would be destroyed first, though the session holds a
    // pointer to it, so the session is ended before the members go.
    EndTLS();
}

QString TCvSSLIOHandlerSocketOpenSSL::SessionProtocol() const
{
    return FSSL ? QString::fromLatin1(SSL_get_version(FSSL.get())) : QString();
}

QString TCvSSLIOHandlerSocketOpenSSL::PeerCertificateSubject() const
{
    const X509* certificate = FSSL ? SSL_get0_peer_certificate(FSSL.get()) : nullptr;
    return certificate ? CvCertificateSubject(certificate) : QString();
}

void TCvSSLIOHandlerSocketOpenSSL::DoOpen()
{
    if (FSSLOptions.Mode() == sslmUnassigned)
        FSSLOptions.SetMode(sslmClient);
    // A session left over from an earlier connection would make TLSActive() true and draw the new
    // connection's plain traffic into it.
    EndTLS();
    TCvIOHandlerSocket::DoOpen();
    if (!PassThrough())
        StartTLS();
}

void TCvSSLIOHandlerSocketOpenSSL::DoClose() noexcept
{
    // The close_notify needs the connection, so TLS ends before the base class closes it.
    EndTLS();
    TCvIOHandlerSocket::DoClose();
}

void TCvSSLIOHandlerSocketOpenSSL::EndTLS() noexcept
{
    if (FSSL && !FSessionBroken) {
        // One attempt at close_notify; the peer's answer is not waited for.
        ERR_clear_error();
        SSL_shutdown(FSSL.get());
    }
    FSSL.reset();
    FSessionBroken = false;
    // Errors left by the shutdown would otherwise stay in the thread's queue and mislead a later
    // SSL_get_error().
    ERR_clear_error();
}

void TCvSSLIOHandlerSocketOpenSSL::StartTLS()
{
    RefuseUnreadPlaintext();
    TCvSSLContextPtr context;
    try {
        context = CvSharedClientContext(FSSLOptions);
    } catch (...) {
        Close();
        throw;
    }
    FSSL.reset(SSL_new(context.get()));
    if (!FSSL) {
        Close();
        throw ECvOSSLCouldNotLoadSSLLibrary(QStringLiteral("Could not load SSL library."));
    }
    BIO* bio = CvNewSocketBio(Socket().Get());
    if (!bio)
        FailSession(SSL_ERROR_SSL, true);
    // The session now owns the BIO, a single reference serving both directions, and frees it with
    // itself.
    SSL_set_bio(FSSL.get(), bio, bio);
    SetPeerName(FSSL.get());
    // Resumption keeps the pointer, so the key lives in a member; port 465 on mail.example.org
    // gives mail.example.org:465.
    FPeer = Host().toUtf8() + ':' + QByteArray::number(Port());
    CvResumeSession(FSSL.get(), &FPeer);
    SSL_set_connect_state(FSSL.get());
    Handshake();
}

void TCvSSLIOHandlerSocketOpenSSL::RefuseUnreadPlaintext()
{
    if (InputBufferIsEmpty() && !SocketHasPendingInput())
        return;
    Close();
    throw ECvOSSLUnexpectedPlaintext(
        QStringLiteral("The server sent unencrypted data before the TLS handshake."));
}

void TCvSSLIOHandlerSocketOpenSSL::SetPeerName(ssl_st* ASSL)
{
    const QByteArray name = Host().toUtf8();
    bool ok = !name.isEmpty();
    if (ok && IsAddressLiteral(name)) {
        ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ASSL), name.constData()) == 1;
    } else if (ok) {
        // Only names are sent as SNI; the certificate must name exactly this host.
        ok = SSL_set_tlsext_host_name(ASSL, name.constData()) == 1 &&
             SSL_set1_host(ASSL, name.constData()) == 1;
    }
    if (!ok) {
        Close();
        throw ECvOSSLConnectError(QStringLiteral("No host name to verify the server against."));
    }
}

void TCvSSLIOHandlerSocketOpenSSL::Handshake()
{
    // Taken once before the loop, so all round trips share it: with 30000 ms, a first wait of
    // 20000 leaves 10000.
    const TCvDeadline deadline = TCvDeadline::After(OperationTimeoutMs());
    for (;;) {
        // SSL_get_error() also looks at the thread's error queue, where a stale entry would turn a
        // plain wish to wait into a failure.
        ERR_clear_error();
        const int result = SSL_connect(FSSL.get());
        if (result == 1)
            break;
        const int error = SSL_get_error(FSSL.get(), result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            FailSession(error, true);
        if (!WaitForSSL(error, deadline, deadline)) {
            FSessionBroken = true;
            Close();
            throw ECvReadTimeout(QStringLiteral("Read timed out."));
        }
    }
    // SSL_VERIFY_PEER already fails the handshake; this guards against a verification that
    // was skipped for any reason.
    if (SSL_get_verify_result(FSSL.get()) != X509_V_OK || !SSL_get0_peer_certificate(FSSL.get()))
        FailSession(SSL_ERROR_SSL, true);
}

bool TCvSSLIOHandlerSocketOpenSSL::WaitForSSL(int ASSLError, const TCvDeadline& AReadDeadline,
                                              const TCvDeadline& AWriteDeadline)
{
    // Once the deadline has passed, input that is already waiting does not extend it.
    const TCvDeadline& deadline = ASSLError == SSL_ERROR_WANT_READ ? AReadDeadline : AWriteDeadline;
    if (deadline.Passed())
        return false;
    if (ASSLError == SSL_ERROR_WANT_READ)
        return WaitForInput(deadline);
    return Socket().WaitFor(POLLOUT, deadline);
}

void TCvSSLIOHandlerSocketOpenSSL::FailSession(int ASSLError, bool AInHandshake)
{
    const int systemError = errno;
    FSessionBroken = true;
    // A certificate that did not verify says so in words; OpenSSL's queue adds nothing to them.
    if (const QString refusal = AInHandshake ? CvCertificateRefusal(FSSL.get(), Host()) : QString();
        !refusal.isEmpty()) {
        ERR_clear_error();
        Close();
        throw ECvOSSLCertificateError(refusal);
    }
    if (ASSLError == SSL_ERROR_SYSCALL && systemError != 0 && ERR_peek_error() == 0) {
        Close();
        CvTransportErrors::RaiseSocketError(systemError);
    }
    const QString text = CvTransportErrors::OpenSSLErrorText(
        FSSL.get(), AInHandshake ? QStringLiteral("The TLS handshake failed.")
                                 : QStringLiteral("The TLS session failed."));
    Close();
    if (AInHandshake)
        throw ECvOSSLConnectError(text);
    throw ECvOSSLDataError(text);
}

void TCvSSLIOHandlerSocketOpenSSL::WriteDirect(const char* AData, qsizetype ALength)
{
    if (!TLSActive()) {
        TCvIOHandlerSocket::WriteDirect(AData, ALength);
        return;
    }
    if (PeerClosed())
        throw ECvConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
    while (ALength > 0) {
        ERR_clear_error();
        errno = 0;
        size_t written = 0;
        const int result = SSL_write_ex(FSSL.get(), AData, size_t(ALength), &written);
        if (result == 1) {
            AData += written;
            ALength -= qsizetype(written);
            continue;
        }
        // AData and ALength stay unchanged here, since OpenSSL expects a write it could not finish
        // to be repeated with the same arguments.
        const int error = SSL_get_error(FSSL.get(), result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            FailSession(error, false);
        const TCvDeadline deadline = TCvDeadline::After(OperationTimeoutMs());
        if (!WaitForSSL(error, deadline, deadline)) {
            FSessionBroken = true;
            FailWithSocketError(ETIMEDOUT);
        }
    }
}

qsizetype TCvSSLIOHandlerSocketOpenSSL::ReadFromSource(char* AData, qsizetype AMax,
                                                       const TCvDeadline& ADeadline)
{
    if (!TLSActive())
        return TCvIOHandlerSocket::ReadFromSource(AData, AMax, ADeadline);
    for (;;) {
        ERR_clear_error();
        errno = 0;
        size_t received = 0;
        const int result = SSL_read_ex(FSSL.get(), AData, size_t(AMax), &received);
        if (result == 1)
            return qsizetype(received);
        const int error = SSL_get_error(FSSL.get(), result);
        if (error == SSL_ERROR_ZERO_RETURN)
            return 0;
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            FailSession(error, false);
        // A read may also have to send, for which the caller's deadline does not count. On a
        // timeout nothing is closed or marked broken here.
        if (!WaitForSSL(error, ADeadline, TCvDeadline::After(OperationTimeoutMs())))
            throw ECvReadTimeout(QStringLiteral("Read timed out."));
    }
}

// Tries a read to find out, since a close_notify is only seen by processing records; a peer with
// nothing to say counts as open.
bool TCvSSLIOHandlerSocketOpenSSL::PeerClosed()
{
    if (!TLSActive())
        return TCvIOHandlerSocket::PeerClosed();
    char chunk[4096];
    ERR_clear_error();
    size_t received = 0;
    const int result = SSL_read_ex(FSSL.get(), chunk, sizeof chunk, &received);
    if (result == 1) {
        // These bytes have left the session, so they must be kept for the next reader.
        AppendInput(chunk, qsizetype(received));
        return false;
    }
    const int error = SSL_get_error(FSSL.get(), result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return false;
    // After an orderly close the session stays usable for EndTLS() to answer with close_notify;
    // any other error rules that out.
    if (error != SSL_ERROR_ZERO_RETURN)
        FSessionBroken = true;
    ERR_clear_error();
    return true;
}
