#include "mailing/delivery/SettingsCheck.h"

#include "mailing/delivery/DeliveryFailure.h"
#include "mailing/delivery/SmtpConnection.h"
#include "mapi/CvSendmailMapi.h"
#include "smtp/CvReply.h"

#include <QFileInfo>

#include <optional>

namespace {

TSettingsCheck CheckMailProgram(const QStringList& AProgramPaths)
{
    for (const QString& path : AProgramPaths) {
        const QFileInfo program(path);
        if (program.isFile() && program.isExecutable())
            return {true, {QStringLiteral("Mail program: %1").arg(path)}};
    }
    return {false, {CvNoMailProgramText(AProgramPaths)}};
}

QString TlsLine(const TSmtpSettings& ASettings, const TSmtpConnection& AConnection)
{
    if (!ASettings.ExplicitTLS)
        return QStringLiteral("TLS: off (\"Explicit TLS\" is not checked).");
    return QStringLiteral("TLS: %1, certificate %2")
        .arg(AConnection.TLS().SessionProtocol(), AConnection.TLS().PeerCertificateSubject());
}

QString LoginLine(const TSmtpSettings& ASettings, TCvSMTP& AClient)
{
    if (ASettings.Username.isEmpty())
        return QStringLiteral("Login: none, as no user name is set.");
    if (AClient.DidAuthenticate())
        return ASettings.Authentication == TSmtpAuthentication::OAuth2
                   ? QStringLiteral("Login: accepted for %1 (OAuth 2.0).").arg(ASettings.Username)
                   : QStringLiteral("Login: accepted for %1.").arg(ASettings.Username);
    return QStringLiteral("Login: not tried, as the server offers no AUTH LOGIN.");
}

void CheckSmtp(const TSmtpSettings& ASettings, TSettingsCheck& VCheck)
{
    TSmtpConnection connection(ASettings);
    TCvSMTP& client = connection.Client();
    try {
        connection.ObtainAccessToken();
        client.Connect();
        VCheck.Lines << QStringLiteral("Connected to %1:%2.").arg(client.Host()).arg(client.Port())
                     << QStringLiteral("Greeting: ") +
                            client.Greeting().FormattedReply().join(u' ').simplified();
        client.Authenticate();
        VCheck.Lines << TlsLine(ASettings, connection) << LoginLine(ASettings, client);
        client.Disconnect();
        VCheck.Works = true;
        VCheck.Lines << QStringLiteral("No message was sent.");
    } catch (const std::exception& E) {
        const TDeliveryOutcome failure = CvOutcomeOfError(E);
        QString reason = failure.Reason;
        if (!connection.HandshakeError().isEmpty())
            reason += u' ' + connection.HandshakeError().simplified();
        VCheck.Lines << QStringLiteral("Failed: ") + (reason.isEmpty() ? CvErrorText(E) : reason);
        if (!client.DidAuthenticate())
            connection.ForgetAccessToken();
        try {
            // Goodbye as a delivery says it, unless the check was cancelled.
            client.Disconnect(failure.Kind != TOutcomeKind::Aborted);
        } catch (const std::exception&) {
            // The connection is gone either way.
        }
    }
}

} // namespace

TSettingsCheck CvCheckSettings(const TRouteSettings& ARoute, const QStringList& AProgramPaths)
{
    if (ARoute.UseMapi)
        return CheckMailProgram(AProgramPaths);
    TSettingsCheck check;
    try {
        CheckSmtp(ARoute.Smtp, check);
    } catch (const std::exception& E) {
        // The port text, before anything was connected.
        check.Lines << QStringLiteral("Failed: ") + CvErrorText(E);
    }
    return check;
}
