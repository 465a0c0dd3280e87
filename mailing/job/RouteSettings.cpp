#include "mailing/job/RouteSettings.h"

quint16 SmtpPortFromText(const QString& APortText)
{
    const quint16 port = SmtpPortOrZero(APortText);
    if (port == 0)
        throw ECvConvertError(u'\'' + APortText + QStringLiteral("' is not a valid integer value"));
    return port;
}

quint16 SmtpPortOrZero(const QString& APortText)
{
    bool ok = false;
    const qlonglong port = APortText.trimmed().toLongLong(&ok, 10);
    return ok && port >= 1 && port <= 65535 ? quint16(port) : 0;
}

TRouteSettings CvWithoutSecrets(TRouteSettings ARoute)
{
    ARoute.Smtp.Password.clear();
    ARoute.Smtp.OAuth.ClientSecret.clear();
    ARoute.Smtp.OAuth.RefreshToken.clear();
    return ARoute;
}

QString CvRouteProblem(const TRouteSettings& ARoute)
{
    if (!ARoute.UseMapi && ARoute.Smtp.Port == 0)
        return QStringLiteral("The SMTP port must be a number from 1 to 65535.");
    return {};
}

int CvMessagesPerConnection(int AValue)
{
    return qBound(1, AValue, 1000);
}
