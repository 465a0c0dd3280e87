#include "mailing/oauth/OAuthSettings.h"

#include <QHostAddress>

#ifndef CORVELLE_OAUTH_MICROSOFT_CLIENT_ID
#define CORVELLE_OAUTH_MICROSOFT_CLIENT_ID ""
#endif
#ifndef CORVELLE_OAUTH_GOOGLE_CLIENT_ID
#define CORVELLE_OAUTH_GOOGLE_CLIENT_ID ""
#endif

QStringList CvOAuthProviders()
{
    return {QStringLiteral("Microsoft"), QStringLiteral("Google"), QStringLiteral("Custom")};
}

TOAuthSettings CvOAuthPreset(const QString& AProvider)
{
    TOAuthSettings Preset;
    Preset.Provider = AProvider;
    if (AProvider == QLatin1String("Microsoft")) {
        Preset.AuthorizationUrl =
            QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
        Preset.TokenUrl =
            QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token");
        Preset.ClientId = QStringLiteral(CORVELLE_OAUTH_MICROSOFT_CLIENT_ID);
        Preset.Scope = QStringLiteral("https://outlook.office.com/SMTP.Send offline_access");
    } else if (AProvider == QLatin1String("Google")) {
        Preset.AuthorizationUrl = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
        Preset.TokenUrl = QStringLiteral("https://oauth2.googleapis.com/token");
        Preset.ClientId = QStringLiteral(CORVELLE_OAUTH_GOOGLE_CLIENT_ID);
        Preset.Scope = QStringLiteral("https://mail.google.com/");
    }
    return Preset;
}

TSmtpServerPreset CvSmtpServerPreset(const QString& AProvider)
{
    if (AProvider == QLatin1String("Microsoft"))
        return {QStringLiteral("smtp.office365.com"), QStringLiteral("587"), true};
    if (AProvider == QLatin1String("Google"))
        return {QStringLiteral("smtp.gmail.com"), QStringLiteral("587"), true};
    return {};
}

bool CvOAuthEndpointAllowed(const QUrl& AUrl)
{
    if (!AUrl.isValid() || AUrl.host().isEmpty())
        return false;
    const QString Scheme = AUrl.scheme().toLower();
    if (Scheme == QLatin1String("https"))
        return true;
    if (Scheme != QLatin1String("http"))
        return false;
    const QString Host = AUrl.host().toLower();
    if (Host == QLatin1String("localhost"))
        return true;
    const QHostAddress Address(Host);
    return !Address.isNull() && Address.isLoopback();
}
