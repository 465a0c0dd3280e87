#include "mailing/SmtpConnection.h"

void TSmtpConnection::THandler::StartTLS()
{
    try {
        TCvSSLIOHandlerSocketOpenSSL::StartTLS();
    } catch (const ECvException& E) {
        FHandshakeError = E.Message();
        throw;
    }
}

TSmtpConnection::TSmtpConnection(const TSmtpSettings& ASettings)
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
    FClient.SetHost(ASettings.Host);
    FClient.SetPort(SmtpPortFromText(ASettings.Port));
    FClient.SetUsername(ASettings.Username);
    FClient.SetPassword(ASettings.Password);
}
