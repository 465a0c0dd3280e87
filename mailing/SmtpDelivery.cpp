#include "mailing/SmtpDelivery.h"

#include "mailing/DeliveryAddresses.h"
#include "mailing/DeliveryFailure.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageBodyForm.h"
#include "platform/CvSSLIOHandlerSocketOpenSSL.h"
#include "smtp/CvSMTP.h"

#include <QFileInfo>

#include <optional>

namespace {

// The TLS handler of a delivery. The SMTP client reports every failed handshake with one text
// of its own; the handler's reason (a certificate that does not verify, say) is kept here so
// that the delivery's error text can say what went wrong.
class TDeliveryTLSHandler : public TCvSSLIOHandlerSocketOpenSSL {
public:
    const QString& HandshakeError() const { return FHandshakeError; }

protected:
    void StartTLS() override
    {
        try {
            TCvSSLIOHandlerSocketOpenSSL::StartTLS();
        } catch (const ECvException& E) {
            FHandshakeError = E.Message();
            throw;
        }
    }

private:
    QString FHandshakeError;
};

// Runs AStep; on an error keeps its outcome in *VOutcome (unless one is already there) and
// returns false.
template <typename F> bool Attempt(F&& AStep, std::optional<TDeliveryOutcome>* VOutcome)
{
    std::optional<TDeliveryOutcome> failure;
    try {
        AStep();
        return true;
    } catch (const std::exception& E) {
        failure = CvOutcomeOfError(E);
    } catch (...) {
        failure = TDeliveryOutcome::Failed(QStringLiteral("Unknown error."));
    }
    if (VOutcome && !*VOutcome)
        *VOutcome = failure;
    return false;
}

void SetUpTLS(const TSmtpSettings& ASettings, TCvSMTP& AClient, TDeliveryTLSHandler& AHandler)
{
    if (!ASettings.ExplicitTLS) {
        // The client makes its own plain connection.
        AClient.SetIOHandler(nullptr);
        AClient.SetUseTLS(utNoTLSSupport);
        return;
    }
    AHandler.SetDestination(AClient.Host() + u':' + QString::number(AClient.Port()));
    AHandler.SetHost(AClient.Host());
    AHandler.SetPort(AClient.Port());
    // The defaults are TLS 1.2 and later with the peer verified against the system's roots and
    // the host name; only the mode is set here.
    AHandler.SSLOptions().SetMode(sslmUnassigned);
    AClient.SetIOHandler(&AHandler);
    AClient.SetUseTLS(utUseRequireTLS);
}

// Throws ECvInvalidEMailAddress for a sender or recipient that is not valid, before anything
// is connected.
void FillMessage(const TMailJob& AMail, const QStringList& ABody, TCvMessage& VMsg)
{
    const TDeliveryAddresses addresses = ReadDeliveryAddresses(AMail);
    VMsg.Clear();
    VMsg.SetRecipients(addresses.Recipients);
    // "From" gets the name and the address; MAIL FROM takes the address alone.
    VMsg.SetFrom(addresses.Sender);
    VMsg.SetSubject(AMail.Value(QStringLiteral("subject")));
    VMsg.SetBody(ABody);
    // A file that is gone by now is left out without a word; the message goes without it.
    for (const QString& path : AMail.Attachments())
        if (QFileInfo(path).isFile())
            VMsg.MessageParts().AddPart<TCvAttachmentFile>(path);
    CvUseTransparentBodyForm(VMsg);
}

} // namespace

quint16 SmtpPortFromText(const QString& APortText)
{
    bool ok = false;
    const qlonglong port = APortText.trimmed().toLongLong(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        throw ECvConvertError(u'\'' + APortText + QStringLiteral("' is not a valid integer value"));
    return quint16(port);
}

TDeliveryOutcome DeliverViaSmtp(const TSmtpSettings& ASettings, const TMailJob& AMail,
                                const QStringList& ABody)
{
    // Declared so that they are released in the order message, client, handler; the client
    // refers to the handler until it is gone.
    TDeliveryTLSHandler handler;
    TCvSMTP client;
    TCvMessage message;

    client.SetHost(ASettings.Host);
    client.SetPort(SmtpPortFromText(ASettings.Port));
    client.SetUsername(ASettings.Username);
    client.SetPassword(ASettings.Password);
    std::optional<TDeliveryOutcome> failure;
    if (!Attempt([&] { SetUpTLS(ASettings, client, handler); }, &failure))
        return *failure;
    if (!Attempt([&] { FillMessage(AMail, ABody, message); }, &failure))
        return *failure;

    if (!Attempt([&] { client.Connect(); }, &failure))
        return *failure;
    const bool delivered = Attempt([&] { client.Send(message); }, &failure);
    if (!delivered && !handler.HandshakeError().isEmpty())
        failure->Reason += u' ' + handler.HandshakeError().simplified();
    // After the server's 250 to the final "." the message is on its way: a failing QUIT
    // no longer changes that. An aborted delivery says nothing more to the server.
    const bool aborted = !delivered && failure->Kind == TOutcomeKind::Aborted;
    Attempt([&] { client.Disconnect(!aborted); }, delivered ? nullptr : &failure);
    return delivered ? TDeliveryOutcome::Delivered() : *failure;
}
