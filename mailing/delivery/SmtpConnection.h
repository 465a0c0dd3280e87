#pragma once
// An SMTP client set up from the Settings tab's values, for one connection: with ExplicitTLS a
// TLS handler and required STARTTLS (TLS 1.2 or later, the server verified against the system's
// roots and the host name), else a plain connection. Deliveries and the settings check share it.
//
// The password goes to the client only; it is sent base64-encoded after the upgrade and appears
// in no text this class gives. Throws ECvConvertError for a port text that is not a number from
// 1 to 65535, before anything is connected.
// With OAuth 2.0 the client logs in through SASL with XOAUTH2 when the server offers it, else
// OAUTHBEARER (never both), once ObtainAccessToken gave the mechanisms their token.

#include "mailing/delivery/SmtpDelivery.h"
#include "platform/CvSSLIOHandlerSocketOpenSSL.h"
#include "smtp/CvSASLOAuthBearer.h"
#include "smtp/CvSASLXOAuth2.h"
#include "smtp/CvSMTP.h"

class TSmtpConnection {
public:
    explicit TSmtpConnection(const TSmtpSettings& ASettings);
    TSmtpConnection(const TSmtpConnection&) = delete;
    TSmtpConnection& operator=(const TSmtpConnection&) = delete;

    TCvSMTP& Client() { return FClient; }
    // The TLS handler; in use only with ExplicitTLS.
    const TCvSSLIOHandlerSocketOpenSSL& TLS() const { return FHandler; }
    // Why the TLS handshake failed (OpenSSL's text: no common protocol, say), else empty: the
    // client itself reports such a handshake with one text of its own. A certificate that does
    // not verify is not kept here: the client's failure says so in its own words.
    const QString& HandshakeError() const { return FHandler.HandshakeError(); }

    // With OAuth 2.0: the access token for the login, obtained before connecting (may block;
    // throws ECvOAuthTokenError, ECvCancelled). Nothing with a password.
    void ObtainAccessToken();
    // After a login the server refused: the access token is not used again in this process.
    void ForgetAccessToken();

private:
    class THandler : public TCvSSLIOHandlerSocketOpenSSL {
    public:
        const QString& HandshakeError() const { return FHandshakeError; }

    protected:
        void StartTLS() override;

    private:
        QString FHandshakeError;
    };

    TSmtpSettings FSettings;
    // Declared so that the client, which refers to the handler and the mechanisms, goes first.
    TCvSASLXOAuth2 FXOAuth2;
    TCvSASLOAuthBearer FOAuthBearer;
    THandler FHandler;
    TCvSMTP FClient;
};
