#pragma once
// The mock OAuth 2.0 provider of the sign-in and delivery tests (mock_oauth_provider.py) on
// 127.0.0.1 for the life of the object, with its state (every token it issued) and its request
// record (secrets masked) in a temporary folder of its own.

#include "mailing/oauth/OAuthSettings.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TCvTestServerProcess;

class TMockOAuthProvider {
public:
    static const QString ClientId;

    // AOptions: further options of the script (--rotate, --access-lifetime N, --wrong-state,
    // --deny, --wrong-challenge, --client-secret S, --huge-reply N, --trickle).
    explicit TMockOAuthProvider(const QStringList& AOptions = {});
    ~TMockOAuthProvider();
    TMockOAuthProvider(const TMockOAuthProvider&) = delete;
    TMockOAuthProvider& operator=(const TMockOAuthProvider&) = delete;

    quint16 Port() const;
    // Provider "Custom" with this provider's endpoints, its client ID and a scope.
    TOAuthSettings Settings() const;
    QString StatePath() const;
    // Every code, access token and refresh token issued so far.
    QStringList IssuedSecrets() const;
    QStringList RefreshTokens() const;
    // One line per request, secrets masked ("POST /token client_id=... code=*** ... -> 200").
    QStringList Record() const;
    // Revokes a refresh token; changes the lifetime of the access tokens issued from now on.
    void Revoke(const QString& ARefreshToken) const;
    void SetAccessLifetime(int ASeconds) const;

private:
    void Post(const QString& APath, const QString& AForm) const;

    QTemporaryDir FDir;
    std::unique_ptr<TCvTestServerProcess> FProcess;
};

class QCoreApplication;

// The stand-in browser (oauth_test_browser.py) started on AUrl, as $BROWSER would be.
bool CvOpenTestBrowser(const QUrl& AUrl);
// The application object the network classes need, made on first use.
QCoreApplication& CvOAuthTestApplication();
// Signs in at AProvider through the stand-in browser; the refresh token (empty, with a test
// failure, when that did not work).
QString CvSignInForTest(const TMockOAuthProvider& AProvider);
