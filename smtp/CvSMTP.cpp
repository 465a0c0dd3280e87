#include "smtp/CvSMTP.h"

#include "coders/CvCoderMIME.h"

namespace {

// User names and passwords go as UTF-8, as servers store them (RFC 4954 asks for UTF-8 too):
// Latin-1 would turn "ü" into a byte no such server accepts, and lose every letter beyond it.
QString Base64Of(const QString& AText)
{
    return TCvEncoderMIME::EncodeBytes(AText.toUtf8());
}

} // namespace

void TCvSMTP::SetUseTLS(TCvUseTLS AValue)
{
    TCvSMTPBase::SetUseTLS(AValue);
    // STARTTLS is announced in the reply to EHLO, so these two modes cannot work with HELO.
    if (AValue == utUseRequireTLS || AValue == utUseExplicitTLS)
        SetUseEhlo(true);
}

void TCvSMTP::SetUseEhlo(bool AValue)
{
    TCvSMTPBase::SetUseEhlo(AValue);
    if (AValue)
        return;
    FAuthType = satDefault;
    // Without EHLO the server announces no STARTTLS, so the modes relying on it are dropped.
    // Implicit TLS needs no announcement and stays.
    if (UseTLS() == utUseRequireTLS || UseTLS() == utUseExplicitTLS) {
        StoreUseTLS(utNoTLSSupport);
        SetPipeLine(false);
    }
}

void TCvSMTP::Connect()
{
    // Checked before anything is changed, so a second call leaves the running session's login
    // state alone.
    if (Connected())
        throw ECvAlreadyConnected(QStringLiteral("Already connected."));
    FDidAuthenticate = false;
    // Pass-through means clear text. It must be set before the connection opens: implicit TLS
    // encrypts from the first byte, while the other modes start in clear.
    if (TCvSSLIOHandlerSocketBase* handler = TLSHandler())
        handler->SetPassThrough(UseTLS() != utUseImplicitTLS);
    TCvSMTPBase::Connect();
    try {
        GetResponse(220);
        // Copied now because the reply to the hello takes the place of the last result.
        Greeting().SetFormattedReply(LastCmdResult().FormattedReply());
        SendHello();
    } catch (...) {
        Disconnect(false);
        throw;
    }
}

void TCvSMTP::Disconnect(bool ANotifyPeer)
{
    // QUIT can fail, for example on a reply other than 221; the login flag is reset on that path
    // too.
    try {
        TCvSMTPBase::Disconnect(ANotifyPeer);
    } catch (...) {
        FDidAuthenticate = false;
        throw;
    }
    FDidAuthenticate = false;
}

void TCvSMTP::DisconnectNotifyPeer()
{
    // Nothing depends on the goodbye: a slow one is not waited for.
    const TCvReplyTimeoutScope shortWait(*this, QuitReplyTimeoutBound);
    SendCmd(QStringLiteral("QUIT"), 221);
}

void TCvSMTP::UpgradeToTLS()
{
    TCvSSLIOHandlerSocketBase* handler = TLSHandler();
    // Once encrypted, pass-through is off, so later calls for further messages return here without
    // a second STARTTLS.
    if (!handler || UseTLS() == utNoTLSSupport || !handler->PassThrough())
        return;
    try {
        if (!SupportsTLS()) {
            HandleTLSNotOffered();
        } else if (SendCmd(QStringLiteral("STARTTLS")) == 220) {
            SwitchToTLS();
            // What the server announced in clear no longer counts after the handshake; the new
            // hello fetches the capabilities that the login then reads.
            SendHello();
        } else {
            HandleTLSCommandRefused();
        }
    } catch (...) {
        Disconnect();
        throw;
    }
}

bool TCvSMTP::Authenticate()
{
    if (FDidAuthenticate)
        return true;
    UpgradeToTLS();
    switch (FAuthType) {
    case satNone:
        // Nothing is sent for satNone, yet the session counts as authenticated, so later calls
        // return at once.
        FDidAuthenticate = true;
        break;
    case satDefault:
        // Without a user name the flag stays false and the result is false, but nothing is thrown.
        if (!Username().isEmpty())
            LoginDefault();
        break;
    case satSASL:
        RequireProtectedCredentials();
        FSASLMechanisms.LoginSASL(QStringLiteral("AUTH"), Capabilities(), *this);
        FDidAuthenticate = true;
        break;
    }
    return FDidAuthenticate;
}

bool TCvSMTP::Announced(const QString& AMechanism) const
{
    return TCvSASLEntries::ParseCapaReply(Capabilities()).contains(AMechanism, Qt::CaseInsensitive);
}

bool TCvSMTP::InTLS() const
{
    const TCvSSLIOHandlerSocketBase* handler = TLSHandler();
    return handler && !handler->PassThrough();
}

void TCvSMTP::LoginDefault()
{
    // One exchange instead of three (RFC 4954, 4): PLAIN with its initial response, only where
    // the credentials travel encrypted.
    if (InTLS() && Announced(QStringLiteral("PLAIN"))) {
        RequireProtectedCredentials();
        SendCmd(QStringLiteral("AUTH PLAIN ") +
                    Base64Of(QChar(0) + Username() + QChar(0) + Password()),
                235);
        FDidAuthenticate = true;
        return;
    }
    if (FValidateAuthLoginCapability && !Announced(QStringLiteral("LOGIN")))
        return;
    RequireProtectedCredentials();
    SendCmd(QStringLiteral("AUTH LOGIN"), 334);
    // A server that accepts after the user name is not asked for the password.
    if (SendCmd(Base64Of(Username()), TCvReplyCodes{235, 334}) == 334)
        SendCmd(Base64Of(Password()), 235);
    FDidAuthenticate = true;
}

void TCvSMTP::RequireProtectedCredentials()
{
    // Only utUseRequireTLS is enforced here. Both login paths call this before their first AUTH
    // command, since the upgrade itself can return early, for instance without a TLS handler.
    if (UseTLS() != utUseRequireTLS)
        return;
    const TCvSSLIOHandlerSocketBase* handler = TLSHandler();
    if (!handler || handler->PassThrough())
        FailTLSCommand();
}

void TCvSMTP::TransmitMessage(TCvMessage& AMsg, const QString& AFrom,
                              const TCvEMailAddressList& ARecipients)
{
    // The result is not used: a skipped login still lets the message go out, while a refused one
    // throws before the base class starts sending.
    Authenticate();
    TCvSMTPBase::TransmitMessage(AMsg, AFrom, ARecipients);
}

QStringList TCvSMTP::SendQuery(const QString& ACommand)
{
    // A code other than 250 or 251 raises, so the text returned belongs to an accepted query.
    SendCmd(ACommand, TCvReplyCodes{250, 251});
    return LastCmdResult().Text();
}

QStringList TCvSMTP::Expand(const QString& AUserName)
{
    return SendQuery(QStringLiteral("EXPN ") + AUserName);
}

QStringList TCvSMTP::Verify(const QString& AUserName)
{
    return SendQuery(QStringLiteral("VRFY ") + AUserName);
}
