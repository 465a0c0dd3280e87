#pragma once
// The SMTP client: connect (greeting and EHLO/HELO), log in, send messages, QUIT.
//
// TLS: with a TLS handler and UseTLS() utUseRequireTLS, the first Send upgrades the connection
// by STARTTLS and fails (ECvTLSClientException, connection closed) when the server does not
// offer it, refuses it, or the handshake or the certificate check fails. In that mode the user
// name and password never leave before the connection is encrypted and the server verified.
// Credentials (Username, Password) are only ever written base64-encoded to the connection; they
// are not logged and no error message carries them.
//
// Errors: ECvSMTPReplyError for refused commands, the transport's errors, the TLS client errors,
// and ECvSASLException for the SASL login.

#include "smtp/CvSASLCollection.h"
#include "smtp/CvSMTPBase.h"

enum TCvSMTPAuthenticationType { satNone, satDefault, satSASL };

class TCvSMTP : public TCvSMTPBase {
public:
    TCvSMTP() = default;

    TCvSMTPAuthenticationType AuthType() const { return FAuthType; }
    void SetAuthType(TCvSMTPAuthenticationType AValue) { FAuthType = AValue; }
    bool DidAuthenticate() const { return FDidAuthenticate; }
    bool ValidateAuthLoginCapability() const { return FValidateAuthLoginCapability; }
    void SetValidateAuthLoginCapability(bool AValue) { FValidateAuthLoginCapability = AValue; }
    TCvSASLEntries& SASLMechanisms() { return FSASLMechanisms; }
    void SetSASLMechanisms(const TCvSASLEntries& AValue) { FSASLMechanisms = AValue; }

    void SetUseTLS(TCvUseTLS AValue) override;
    // False also resets AuthType to satDefault, and turns STARTTLS modes and pipelining off.
    void SetUseEhlo(bool AValue) override;

    using TCvTCPClientCustom::Connect;
    // Opens the connection, reads the 220 greeting (kept in Greeting()) and says EHLO or HELO. A
    // refused greeting or HELO closes the connection without QUIT and raises.
    void Connect() override;
    // QUIT (221 required, waited for QuitReplyTimeoutBound at most) when still connected, then
    // the close; DidAuthenticate is false after it on every path.
    void Disconnect(bool ANotifyPeer = true) override;
    void DisconnectNotifyPeer() override;

    // STARTTLS when asked for, then the login of AuthType unless already done. The result is
    // DidAuthenticate(); a skipped login (no user name, LOGIN not announced) is not an error.
    // satDefault: AUTH PLAIN with the initial response when the server announces PLAIN and the
    // connection is encrypted, else AUTH LOGIN as ValidateAuthLoginCapability allows.
    virtual bool Authenticate();
    // EXPN and VRFY; the reply's text lines.
    virtual QStringList Expand(const QString& AUserName);
    virtual QStringList Verify(const QString& AUserName);

protected:
    void TransmitMessage(TCvMessage& AMsg, const QString& AFrom,
                         const TCvEMailAddressList& ARecipients) override;
    // STARTTLS and the TLS handshake when UseTLS asks for them and the connection is in clear.
    void UpgradeToTLS();

private:
    void LoginDefault();
    bool Announced(const QString& AMechanism) const;
    // The connection is encrypted (implicit TLS or after STARTTLS).
    bool InTLS() const;
    // Refuses to let credentials leave unless the connection is as encrypted as the mode needs.
    void RequireProtectedCredentials();
    QStringList SendQuery(const QString& ACommand);

    TCvSMTPAuthenticationType FAuthType = satDefault;
    bool FDidAuthenticate = false;
    bool FValidateAuthLoginCapability = true;
    TCvSASLEntries FSASLMechanisms;
};
