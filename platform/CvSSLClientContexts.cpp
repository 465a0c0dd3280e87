#include "platform/CvSSLClientContexts.h"

#include "platform/CvSocketError.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

void TCvSSLContextDeleter::operator()(ssl_ctx_st* AContext) const noexcept
{
    SSL_CTX_free(AContext);
}

namespace {

struct TSessionDeleter {
    void operator()(SSL_SESSION* ASession) const noexcept { SSL_SESSION_free(ASession); }
};
using TSessionPtr = std::unique_ptr<SSL_SESSION, TSessionDeleter>;

// A process delivers to a handful of servers; past this many the kept sessions are dropped.
constexpr std::size_t MaxKeptSessions = 64;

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

int KeepNewSession(SSL* ASSL, SSL_SESSION* ASession);

TCvSSLContextPtr NewClientContext(const TCvSSLOptions& AOptions)
{
    TCvSSLContextPtr context(SSL_CTX_new(TLS_client_method()));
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
    SSL_CTX_set_session_cache_mode(context.get(),
                                   SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context.get(), KeepNewSession);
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
//
// With the context go the sessions its handshakes left for resumption, one per peer (host name
// as verified, and port): a resumed handshake skips the certificate, so a session is only kept
// after a verified handshake, only offered to the same name and port, only once, and never
// outlives the context, whose key changes with the trust files and the options.
class TContextCache {
public:
    TCvSSLContextPtr ContextFor(const TCvSSLOptions& AOptions)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const QByteArray key = ContextKey(AOptions);
        if (!FContext || key != FKey) {
            FSessions.clear();
            FContext.reset();
            FContext = NewClientContext(AOptions);
            FKey = key;
        }
        SSL_CTX_up_ref(FContext.get());
        return TCvSSLContextPtr(FContext.get());
    }

    void Keep(const SSL_CTX* AContext, const QByteArray& APeer, TSessionPtr ASession)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (AContext != FContext.get())
            return;
        if (FSessions.size() >= MaxKeptSessions && !FSessions.count(APeer))
            FSessions.clear();
        FSessions[APeer] = std::move(ASession);
    }

    TSessionPtr Take(const SSL_CTX* AContext, const QByteArray& APeer)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const auto kept = FSessions.find(APeer);
        if (AContext != FContext.get() || kept == FSessions.end())
            return nullptr;
        TSessionPtr session = std::move(kept->second);
        FSessions.erase(kept);
        return session;
    }

private:
    std::mutex FMutex;
    QByteArray FKey;
    TCvSSLContextPtr FContext;
    std::map<QByteArray, TSessionPtr> FSessions;
};

TContextCache& Cache()
{
    static TContextCache cache;
    return cache;
}

// OpenSSL hands over every new session it could resume later: for TLS 1.3 these arrive after
// the handshake, while the first reply is read.
int KeepNewSession(SSL* ASSL, SSL_SESSION* ASession)
{
    const auto* peer = static_cast<const QByteArray*>(SSL_get_app_data(ASSL));
    if (peer == nullptr || SSL_get_verify_result(ASSL) != X509_V_OK ||
        SSL_get0_peer_certificate(ASSL) == nullptr || SSL_SESSION_is_resumable(ASession) != 1)
        return 0;
    try {
        Cache().Keep(SSL_get_SSL_CTX(ASSL), *peer, TSessionPtr(ASession));
    } catch (...) {
        // Nothing may cross OpenSSL's frames; the session was already freed with its pointer.
    }
    return 1;
}

} // namespace

TCvSSLContextPtr CvSharedClientContext(const TCvSSLOptions& AOptions)
{
    if (AOptions.Mode() == sslmServer)
        throw ECvOSSLException(QStringLiteral("TLS server mode is not supported."));
    // Initialised first, so OpenSSL's own clean-up at exit runs after the cache is gone.
    if (OPENSSL_init_ssl(0, nullptr) != 1)
        throw ECvOSSLCouldNotLoadSSLLibrary(QStringLiteral("Could not load SSL library."));
    return Cache().ContextFor(AOptions);
}

void CvResumeSession(ssl_st* ASSL, const QByteArray* APeer)
{
    SSL_set_app_data(ASSL, const_cast<QByteArray*>(APeer));
    const TSessionPtr kept = Cache().Take(SSL_get_SSL_CTX(ASSL), *APeer);
    if (kept)
        SSL_set_session(ASSL, kept.get());
}
