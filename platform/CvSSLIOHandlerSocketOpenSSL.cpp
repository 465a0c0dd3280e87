#include "platform/CvSSLIOHandlerSocketOpenSSL.h"

#include "platform/CvOpenSSLSocketBio.h"
#include "platform/CvSocketError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/stat.h>

namespace {

struct TContextDeleter {
    void operator()(SSL_CTX* AContext) const noexcept { SSL_CTX_free(AContext); }
};
using TContextPtr = std::unique_ptr<SSL_CTX, TContextDeleter>;

[[noreturn]] void FailContext(const QString& AWhat)
{
    throw ECvOSSLException(CvTransportErrors::OpenSSLErrorText(nullptr, AWhat));
}

int HighestVersion(const TCvSSLVersions& AVersions)
{
    if (AVersions.empty() || AVersions.count(sslvTLSv1_3))
        return TLS1_3_VERSION;
    return TLS1_2_VERSION;
}

int LowestVersion(const TCvSSLVersions& AVersions)
{
    if (AVersions.empty() || AVersions.count(sslvTLSv1_2))
        return TLS1_2_VERSION;
    return TLS1_3_VERSION;
}

bool IsAddressLiteral(const QByteArray& AHost)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, AHost.constData(), address) == 1 ||
           inet_pton(AF_INET6, AHost.constData(), address) == 1;
}

int VerifyFlags(const TCvSSLVerifyModeSet& AMode)
{
    int flags = SSL_VERIFY_PEER;
    if (AMode.count(sslvrfFailIfNoPeerCert))
        flags |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    if (AMode.count(sslvrfClientOnce))
        flags |= SSL_VERIFY_CLIENT_ONCE;
    return flags;
}

void LoadTrust(SSL_CTX* AContext, const TCvSSLOptions& AOptions)
{
    if (SSL_CTX_set_default_verify_paths(AContext) != 1)
        FailContext(QStringLiteral("The trusted root certificates could not be loaded."));
    const QByteArray file = AOptions.RootCertFile().toLocal8Bit();
    const QByteArray dirs = AOptions.VerifyDirs().toLocal8Bit();
    if ((!file.isEmpty() || !dirs.isEmpty()) &&
        SSL_CTX_load_verify_locations(AContext, file.isEmpty() ? nullptr : file.constData(),
                                      dirs.isEmpty() ? nullptr : dirs.constData()) != 1)
        FailContext(QStringLiteral("The root certificate file could not be loaded."));
    SSL_CTX_set_verify(AContext, VerifyFlags(AOptions.VerifyMode()), nullptr);
    if (AOptions.VerifyDepth() > 0)
        SSL_CTX_set_verify_depth(AContext, AOptions.VerifyDepth());
}

void LoadOwnCertificate(SSL_CTX* AContext, const TCvSSLOptions& AOptions)
{
    const QByteArray cert = AOptions.CertFile().toLocal8Bit();
    const QByteArray key = AOptions.KeyFile().toLocal8Bit();
    if (!cert.isEmpty() && SSL_CTX_use_certificate_chain_file(AContext, cert.constData()) != 1)
        FailContext(QStringLiteral("The certificate file could not be loaded."));
    if (!key.isEmpty() &&
        (SSL_CTX_use_PrivateKey_file(AContext, key.constData(), SSL_FILETYPE_PEM) != 1 ||
         SSL_CTX_check_private_key(AContext) != 1))
        FailContext(QStringLiteral("The key file could not be loaded."));
}

TContextPtr NewClientContext(const TCvSSLOptions& AOptions)
{
    TContextPtr context(SSL_CTX_new(TLS_client_method()));
    if (!context)
        throw ECvOSSLCouldNotLoadSSLLibrary(QStringLiteral("Could not load SSL library."));
    SSL_CTX_set_min_proto_version(context.get(), LowestVersion(AOptions.SSLVersions()));
    SSL_CTX_set_max_proto_version(context.get(), HighestVersion(AOptions.SSLVersions()));
    // A peer that drops the TCP connection without close_notify reads as a close; the SMTP
    // dialogue itself notices a cut reply.
    SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_COMPRESSION |
                                           SSL_OP_NO_RENEGOTIATION);
    const QByteArray ciphers = AOptions.CipherList().toLatin1();
    if (!ciphers.isEmpty() && SSL_CTX_set_cipher_list(context.get(), ciphers.constData()) != 1)
        FailContext(QStringLiteral("The cipher list was not accepted."));
    LoadTrust(context.get(), AOptions);
    LoadOwnCertificate(context.get(), AOptions);
    return context;
}

// What a client context is made from: the options, and the trust files as they are now (the
// OpenSSL environment variables that point at them, and each file's or folder's identity,
// change times and size).
QByteArray TrustStamp(const QByteArray& APath)
{
    struct stat info {};
    if (APath.isEmpty() || ::stat(APath.constData(), &info) != 0)
        return APath + "|-";
    return APath + '|' + QByteArray::number(qulonglong(info.st_ino)) + '|' +
           QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_mtim.tv_nsec)) + '|' +
           QByteArray::number(qlonglong(info.st_ctim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_ctim.tv_nsec)) + '|' +
           QByteArray::number(qlonglong(info.st_size));
}

QByteArray EnvironmentOr(const char* AName, const char* ADefault)
{
    const char* value = std::getenv(AName);
    return value != nullptr ? QByteArray(value) : QByteArray(ADefault);
}

QByteArray ContextKey(const TCvSSLOptions& AOptions)
{
    QByteArray key;
    for (const TCvSSLVersion version : AOptions.SSLVersions())
        key += QByteArray::number(int(version)) + ',';
    key += '|' + QByteArray::number(VerifyFlags(AOptions.VerifyMode())) + '|' +
           QByteArray::number(AOptions.VerifyDepth()) + '|' + AOptions.CipherList().toUtf8();
    const QByteArray paths[] = {
        EnvironmentOr(X509_get_default_cert_file_env(), X509_get_default_cert_file()),
        EnvironmentOr(X509_get_default_cert_dir_env(), X509_get_default_cert_dir()),
        AOptions.RootCertFile().toLocal8Bit(),
        AOptions.VerifyDirs().toLocal8Bit(),
        AOptions.CertFile().toLocal8Bit(),
        AOptions.KeyFile().toLocal8Bit()};
    for (const QByteArray& path : paths)
        key += '\n' + TrustStamp(path);
    return key;
}

// Making a client context reads the trusted roots; Debian's default store is the whole CA
// bundle, some 20 ms of processor time for every session. So the context of the last options
// is kept and handed to every later session with the same key. OpenSSL counts the references:
// a session keeps its context even when the kept one is replaced.
class TContextCache {
public:
    TContextPtr ContextFor(const TCvSSLOptions& AOptions)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const QByteArray key = ContextKey(AOptions);
        if (!FContext || key != FKey) {
            FContext.reset();
            FContext = NewClientContext(AOptions);
            FKey = key;
        }
        SSL_CTX_up_ref(FContext.get());
        return TContextPtr(FContext.get());
    }

private:
    std::mutex FMutex;
    QByteArray FKey;
    TContextPtr FContext;
};

TContextPtr SharedClientContext(const TCvSSLOptions& AOptions)
{
    if (AOptions.Mode() == sslmServer)
        throw ECvOSSLException(QStringLiteral("TLS server mode is not supported."));
    // Initialised first, so OpenSSL's own clean-up at exit runs after the cache is gone.
    if (OPENSSL_init_ssl(0, nullptr) != 1)
        throw ECvOSSLCouldNotLoadSSLLibrary(QStringLiteral("Could not load SSL library."));
    static TContextCache cache;
    return cache.ContextFor(AOptions);
}

} // namespace

void TCvSSLIOHandlerSocketOpenSSL::TSSLDeleter::operator()(ssl_st* ASSL) const noexcept
{
    SSL_free(ASSL);
}

TCvSSLIOHandlerSocketOpenSSL::TCvSSLIOHandlerSocketOpenSSL() = default;

TCvSSLIOHandlerSocketOpenSSL::~TCvSSLIOHandlerSocketOpenSSL()
{
    EndTLS();
}

QString TCvSSLIOHandlerSocketOpenSSL::SessionProtocol() const
{
    return FSSL ? QString::fromLatin1(SSL_get_version(FSSL.get())) : QString();
}

void TCvSSLIOHandlerSocketOpenSSL::DoOpen()
{
    if (FSSLOptions.Mode() == sslmUnassigned)
        FSSLOptions.SetMode(sslmClient);
    EndTLS();
    TCvIOHandlerSocket::DoOpen();
    if (!PassThrough())
        StartTLS();
}

void TCvSSLIOHandlerSocketOpenSSL::DoClose() noexcept
{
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
    ERR_clear_error();
}

void TCvSSLIOHandlerSocketOpenSSL::StartTLS()
{
    RefuseUnreadPlaintext();
    TContextPtr context;
    try {
        context = SharedClientContext(FSSLOptions);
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
    SSL_set_bio(FSSL.get(), bio, bio);
    SetPeerName(FSSL.get());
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
    for (;;) {
        ERR_clear_error();
        const int result = SSL_connect(FSSL.get());
        if (result == 1)
            break;
        const int error = SSL_get_error(FSSL.get(), result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            FailSession(error, true);
        if (!WaitForSSL(error, TCvDeadline::After(OperationTimeoutMs()))) {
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

bool TCvSSLIOHandlerSocketOpenSSL::WaitForSSL(int ASSLError, const TCvDeadline& AReadDeadline)
{
    if (ASSLError == SSL_ERROR_WANT_READ)
        return Socket().WaitFor(POLLIN, AReadDeadline);
    return Socket().WaitFor(POLLOUT, TCvDeadline::After(OperationTimeoutMs()));
}

void TCvSSLIOHandlerSocketOpenSSL::FailSession(int ASSLError, bool AInHandshake)
{
    const int systemError = errno;
    FSessionBroken = true;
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
        const int error = SSL_get_error(FSSL.get(), result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            FailSession(error, false);
        if (!WaitForSSL(error, TCvDeadline::After(OperationTimeoutMs()))) {
            FSessionBroken = true;
            FailWithSocketError(ETIMEDOUT);
        }
    }
}

qsizetype TCvSSLIOHandlerSocketOpenSSL::ReadFromSource(char* AData, qsizetype AMax, int ATimeoutMs)
{
    if (!TLSActive())
        return TCvIOHandlerSocket::ReadFromSource(AData, AMax, ATimeoutMs);
    const TCvDeadline deadline = TCvDeadline::After(ATimeoutMs);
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
        if (!WaitForSSL(error, deadline))
            throw ECvReadTimeout(QStringLiteral("Read timed out."));
    }
}

bool TCvSSLIOHandlerSocketOpenSSL::PeerClosed()
{
    if (!TLSActive())
        return TCvIOHandlerSocket::PeerClosed();
    char chunk[4096];
    ERR_clear_error();
    size_t received = 0;
    const int result = SSL_read_ex(FSSL.get(), chunk, sizeof chunk, &received);
    if (result == 1) {
        AppendInput(chunk, qsizetype(received));
        return false;
    }
    const int error = SSL_get_error(FSSL.get(), result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return false;
    if (error != SSL_ERROR_ZERO_RETURN)
        FSessionBroken = true;
    ERR_clear_error();
    return true;
}
