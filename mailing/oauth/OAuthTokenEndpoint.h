#pragma once
// The token endpoint of an OAuth 2.0 provider (RFC 6749 section 4.1.3 and 6): the request that
// exchanges an authorization code (with the PKCE verifier) and the one that uses a refresh token,
// and the reading of the answer. The sign-in and the delivery share these.
//
// Untrusted: the endpoint's answer (status, body). Secrets: the request bodies hold the code,
// verifier, client secret and refresh token, the answer the tokens; none of them is logged, and
// the error texts made here never hold one (the provider's own words are cleaned of every secret
// the caller names, of control characters, and cut short).

#include "mailing/oauth/OAuthSettings.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

#include <QUrl>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

struct TOAuthTokenReply {
    bool Success = false;
    QString AccessToken;     // a secret
    QString RefreshToken;    // a secret; empty when the provider keeps the one that was sent
    qint64 ExpiresInSec = 0; // 0: the provider did not say
    // Failure only: why, for the user, with the provider's error and error_description.
    QString Error;
    // Failure only: the provider's error and error_description alone (or the HTTP status), as
    // the user is to see it after "Sign in again: ".
    QString ProviderError;
    // Failure only: the provider refused the grant itself (HTTP 400 or 401, e.g. invalid_grant
    // for a revoked refresh token): trying again will not help, the user must sign in again.
    bool GrantRefused = false;
};

// Name-value pairs as application/x-www-form-urlencoded (every byte but the unreserved ones
// percent-encoded, so the text also serves as a URL query).
QByteArray CvFormEncode(const QList<std::pair<QString, QString>>& AFields);

// A provider's untrusted words (an error, its description) as one short line fit for an error
// text: every one of ASecrets replaced, control characters made blanks, cut after 300 characters.
QString CvCleanProviderText(QString AText, const QStringList& ASecrets);

QByteArray CvAuthorizationCodeBody(const TOAuthSettings& ASettings, const QString& ACode,
                                   const QString& ARedirectUri, const QByteArray& AVerifier);
// Uses ASettings.RefreshToken.
QByteArray CvRefreshTokenBody(const TOAuthSettings& ASettings);

// The largest answer of a token endpoint that is read (a real one is a few KiB).
constexpr qint64 CvLongestTokenReply = 1024 * 1024;

// A form POST to ATokenUrl that follows no redirect (the body would go elsewhere), ends after
// ATimeoutMs whatever progress it makes, and ends as soon as its answer is known to be longer
// than CvLongestTokenReply (it is never read whole). The reply belongs to the caller; it is
// bounded on the thread that calls this. The caller has checked ATokenUrl with
// CvOAuthEndpointAllowed.
QNetworkReply* CvPostTokenRequest(QNetworkAccessManager& AManager, const QUrl& ATokenUrl,
                                  const QByteArray& ABody, int ATimeoutMs);
// The answer of a finished reply (one of CvPostTokenRequest: an answer over the bound or ended
// by the time limit is a failure that says so). ASecrets: what the error text must never show (the
// request's code, verifier, client secret, refresh token), in addition to the tokens of the answer.
TOAuthTokenReply CvReadTokenReply(QNetworkReply& AReply, const QStringList& ASecrets);
// The same from status and body; ATransportError is the failure below HTTP (empty when an
// answer arrived).
TOAuthTokenReply CvTokenReply(int AHttpStatus, const QByteArray& ABody,
                              const QString& ATransportError, const QStringList& ASecrets);
