#pragma once
// The SMTP server of the delivery tests: aiosmtpd (smtp_test_server.py) on 127.0.0.1 for the
// life of the object, storing what it accepts in a temporary folder of its own. The TLS kinds
// make the test certificate authority first and point SSL_CERT_FILE at it, so the program under
// test trusts that authority and nothing else.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TCvTestServerProcess;

enum class TDeliveryServerKind {
    Plain,        // no TLS, no login
    TlsWithLogin, // STARTTLS (certificate for localhost from the test authority), AUTH LOGIN
    UntrustedTlsWithLogin, // the same with a self-signed certificate
    Tls,                   // STARTTLS as TlsWithLogin, the login as AExtraOptions say
};

class TDeliveryTestServer {
public:
    static const QString User;
    static const QString Password;

    // ARefused: recipient addresses the server refuses with 550 5.1.1. AExtraOptions: further
    // options of smtp_test_server.py (the OAuth 2.0 mechanisms, say).
    explicit TDeliveryTestServer(TDeliveryServerKind AKind, const QStringList& ARefused = {},
                                 const QStringList& AExtraOptions = {});
    ~TDeliveryTestServer();
    TDeliveryTestServer(const TDeliveryTestServer&) = delete;
    TDeliveryTestServer& operator=(const TDeliveryTestServer&) = delete;

    // 0 when the server did not start (the test has failed then).
    quint16 Port() const;
    // The commands received so far, one per line ("STARTTLS", "AUTH LOGIN", "RCPT TO:<...>").
    QStringList Record() const;
    // Accepted messages are numbered from 1 in the order they arrived.
    QString StoredPath(int ANumber) const;
    int StoredCount() const;

private:
    QTemporaryDir FDir;
    std::unique_ptr<TCvTestServerProcess> FProcess;
};
