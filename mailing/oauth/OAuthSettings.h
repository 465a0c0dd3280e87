#pragma once
// Defines TOAuthSettings: the OAuth 2.0 sign-in of the SMTP route (the authorization code flow
// for native apps), and the presets of the providers the Settings tab offers.
//
// ClientSecret and RefreshToken pass through here in clear, in memory only: the settings file
// keeps them in the secret store (CvSecretStore) like the SMTP password. No text made from these
// settings (logs, errors, the journal) may carry them.

#include <QString>
#include <QStringList>
#include <QUrl>

// How the SMTP route logs in. Password is AUTH LOGIN with the user name and password, the
// default and what every older settings file means.
enum class TSmtpAuthentication { Password, OAuth2 };

struct TOAuthSettings {
    QString Provider = QStringLiteral("Microsoft"); // "Microsoft", "Google" or "Custom"
    QString AuthorizationUrl;
    QString TokenUrl;
    QString ClientId;
    QString ClientSecret; // optional; a secret
    QString Scope;        // space-separated, as sent
    QString RefreshToken; // empty until signed in; a secret
    bool operator==(const TOAuthSettings&) const = default;
};

// The providers the Settings tab offers, in its order.
QStringList CvOAuthProviders();
// Endpoints, scope and client ID of AProvider; the client ID comes from the build (empty unless
// the build was given one). "Custom" and unknown names give empty fields.
TOAuthSettings CvOAuthPreset(const QString& AProvider);

struct TSmtpServerPreset {
    QString Host; // empty: no preset
    QString Port;
    bool ExplicitTLS = true;
};
// The provider's SMTP submission server, offered to the user, never forced.
TSmtpServerPreset CvSmtpServerPreset(const QString& AProvider);

// Whether AUrl may serve as an authorization or token endpoint: https, or http on a loopback
// address (127.0.0.0/8, ::1, localhost), which local tests use. Tokens never travel in clear to
// anything else.
bool CvOAuthEndpointAllowed(const QUrl& AUrl);
