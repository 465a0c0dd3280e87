#include "mailing/delivery/SmtpConnection.h"

#include "mailing/oauth/OAuthAccessToken.h"
#include "mailing/oauth/OAuthTokenStore.h"
#include "platform/CvSocketError.h"

void TSmtpConnection::THandler::StartTLS()
{
    try {
        TCvSSLIOHandlerSocketOpenSSL::StartTLS();
    } catch (const ECvOSSLCertificateError&) {
        // The client's failure carries these words itself; they are not added twice.
        throw;
    } catch (const ECvException& E) {
        FHandshakeError = E.Message();
        throw;
    }
}

TSmtpConnection::TSmtpConnection(const TSmtpSettings& ASettings) : FSettings(ASettings)
{
    // The handler is chosen first: host and port live in the client's handler.
    if (ASettings.ExplicitTLS) {
        // The defaults are TLS 1.2 and later with the peer verified against the system's roots
        // and the host name; only the mode is set here.
        FHandler.SSLOptions().SetMode(sslmUnassigned);
        FClient.SetIOHandler(&FHandler);
        FClient.SetUseTLS(utUseRequireTLS);
    } else {
        // The client makes its own plain connection.
        FClient.SetUseTLS(utNoTLSSupport);
    }
    // Fewer round trips: MAIL FROM, RCPT TO and DATA in one write where the server allows it.
    FClient.SetPipeLine(true);
    FClient.SetHost(ASettings.Host);
    FClient.SetPort(SmtpPortFromText(QString::number(ASettings.Port)));
    FClient.SetUsername(ASettings.Username);
    if (ASettings.Authentication != TSmtpAuthentication::OAuth2) {
        FClient.SetPassword(ASettings.Password);
        return;
    }
    FClient.SetAuthType(satSASL);
    // The order is the preference; a refused XOAUTH2 is not followed by OAUTHBEARER.
    FClient.SASLMechanisms().Add(FXOAuth2);
    FClient.SASLMechanisms().Add(FOAuthBearer);
    FClient.SASLMechanisms().SetFallBack(false);
    FXOAuth2.SetUser(ASettings.Username);
    FOAuthBearer.SetUser(ASettings.Username);
    FOAuthBearer.SetServer(ASettings.Host, FClient.Port());
}

void TSmtpConnection::ObtainAccessToken()
{
    if (FSettings.Authentication != TSmtpAuthentication::OAuth2)
        return;
    if (FSettings.Username.isEmpty())
        throw ECvOAuthTokenError(QStringLiteral(
            "OAuth 2.0 needs the user name of the account (the SMTP user name field)."));
    const QString Token = CvOAuthAccessToken(FSettings.OAuth);
    FXOAuth2.SetAccessToken(Token);
    FOAuthBearer.SetAccessToken(Token);
}

void TSmtpConnection::ForgetAccessToken()
{
    if (FSettings.Authentication != TSmtpAuthentication::OAuth2)
        return;
    TOAuthTokenStore& Store = TOAuthTokenStore::Instance();
    Store.ForgetAccessToken(Store.NewestRefreshToken(FSettings.OAuth.RefreshToken));
}
