#pragma once
// Settings of the TLS handler. The defaults are the safe ones: TLS 1.2 and 1.3 only, and the
// server's certificate is verified against the trusted roots (the system's store, as
// SSL_CTX_set_default_verify_paths finds it, so SSL_CERT_FILE / SSL_CERT_DIR apply) and against
// the host name the handler connects to. A client always verifies its peer; VerifyMode can add
// flags but not take that away. Versions older than TLS 1.2 cannot be chosen.

#include <QString>
#include <set>

enum TCvSSLVersion { sslvTLSv1_2, sslvTLSv1_3 };
using TCvSSLVersions = std::set<TCvSSLVersion>;

// sslmUnassigned becomes client mode when the handler connects; server mode is not supported.
enum TCvSSLMode { sslmUnassigned, sslmClient, sslmServer, sslmBoth };

enum TCvSSLVerifyModeItem { sslvrfPeer, sslvrfFailIfNoPeerCert, sslvrfClientOnce };
using TCvSSLVerifyModeSet = std::set<TCvSSLVerifyModeItem>;

class TCvSSLOptions {
public:
    // An empty set means the default, TLS 1.2 and later.
    const TCvSSLVersions& SSLVersions() const { return FSSLVersions; }
    void SetSSLVersions(const TCvSSLVersions& AValue) { FSSLVersions = AValue; }
    TCvSSLMode Mode() const { return FMode; }
    void SetMode(TCvSSLMode AValue) { FMode = AValue; }
    const TCvSSLVerifyModeSet& VerifyMode() const { return FVerifyMode; }
    void SetVerifyMode(const TCvSSLVerifyModeSet& AValue) { FVerifyMode = AValue; }
    // 0: the library's default depth.
    int VerifyDepth() const { return FVerifyDepth; }
    void SetVerifyDepth(int AValue) { FVerifyDepth = AValue; }
    // Extra trusted roots, added to the default store: a PEM file and a hashed directory.
    QString RootCertFile() const { return FRootCertFile; }
    void SetRootCertFile(const QString& AValue) { FRootCertFile = AValue; }
    QString VerifyDirs() const { return FVerifyDirs; }
    void SetVerifyDirs(const QString& AValue) { FVerifyDirs = AValue; }
    // The client's own certificate chain and key (PEM); none by default.
    QString CertFile() const { return FCertFile; }
    void SetCertFile(const QString& AValue) { FCertFile = AValue; }
    QString KeyFile() const { return FKeyFile; }
    void SetKeyFile(const QString& AValue) { FKeyFile = AValue; }
    // OpenSSL cipher list for TLS 1.2; empty: the library's default.
    QString CipherList() const { return FCipherList; }
    void SetCipherList(const QString& AValue) { FCipherList = AValue; }

private:
    TCvSSLVersions FSSLVersions{sslvTLSv1_2, sslvTLSv1_3};
    TCvSSLMode FMode = sslmUnassigned;
    TCvSSLVerifyModeSet FVerifyMode{sslvrfPeer};
    int FVerifyDepth = 0;
    QString FRootCertFile;
    QString FVerifyDirs;
    QString FCertFile;
    QString FKeyFile;
    QString FCipherList;
};
