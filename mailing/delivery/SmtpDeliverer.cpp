#include "mailing/delivery/SmtpDeliverer.h"

#include "mailing/delivery/DeliveryFailure.h"
#include "mailing/delivery/SmtpConnection.h"
#include "mailing/job/JobMessage.h"
#include "message/CvMessage.h"
#include "platform/CvIOHandler.h"
#include "platform/CvSocketError.h"
#include "smtp/CvSMTP.h"

#include <optional>

namespace {

// The connection was gone, or the server said it is closing it (RFC 5321, 3.8).
bool ConnectionGone(const std::exception& AError)
{
    if (const auto* reply = dynamic_cast<const ECvReplyRFCError*>(&AError))
        return reply->ErrorCode() == TCvSMTPBase::ServiceClosingCode;
    return dynamic_cast<const ECvConnClosedGracefully*>(&AError) ||
           dynamic_cast<const ECvSocketError*>(&AError) ||
           dynamic_cast<const ECvOSSLDataError*>(&AError) ||
           dynamic_cast<const ECvNotConnected*>(&AError);
}

// Runs AStep; on an error keeps its outcome in *VOutcome (unless one is already there), tells
// in *VGone whether the connection was gone, and returns false.
template <typename F>
bool Step(F&& AStep, std::optional<TDeliveryOutcome>* VOutcome, bool* VGone = nullptr)
{
    std::optional<TDeliveryOutcome> failure;
    try {
        AStep();
        return true;
    } catch (const std::exception& E) {
        failure = CvOutcomeOfError(E);
        if (VGone)
            *VGone = ConnectionGone(E);
    } catch (...) {
        failure = TDeliveryOutcome::Failed(QStringLiteral("Unknown error."));
    }
    if (!*VOutcome)
        *VOutcome = failure;
    return false;
}

} // namespace

struct TSmtpDeliverer::TAttempt {
    std::optional<TDeliveryOutcome> Failure;
    // Failed on a kept connection before the message data: a new connection may try again.
    bool Replaceable = false;
};

TSmtpDeliverer::TSmtpDeliverer(TClock AClock)
    : FClock(AClock ? std::move(AClock) : TClock(&std::chrono::steady_clock::now))
{
}

TSmtpDeliverer::~TSmtpDeliverer()
{
    Close();
}

TDeliveryOutcome TSmtpDeliverer::Deliver(const TSmtpSettings& ASettings, const TMailJob& AMail,
                                         const QStringList& ABody)
{
    TCvMessage message;
    std::optional<TDeliveryOutcome> failure;
    if (!Step([&] { CvFillMessage(AMail, ABody, message); }, &failure))
        return *failure;
    if (FKept && !KeptFits(ASettings))
        Close();
    const bool reused = FKept != nullptr;
    TAttempt attempt = Attempt(ASettings, message);
    if (reused && attempt.Replaceable) {
        // Nothing of this message reached the server: once more, on a new connection.
        Drop();
        attempt = Attempt(ASettings, message);
    }
    const TDeliveryOutcome outcome =
        attempt.Failure ? *attempt.Failure : TDeliveryOutcome::Delivered();
    AfterDelivery(ASettings, outcome);
    return outcome;
}

bool TSmtpDeliverer::KeptFits(const TSmtpSettings& ASettings)
{
    return ASettings == FKeptFor && ASettings.ReuseConnection &&
           FMessages < ASettings.MessagesPerConnection && FClock() - FLastUse <= IdleLimit &&
           FKept->Client().Connected();
}

TSmtpDeliverer::TAttempt TSmtpDeliverer::Attempt(const TSmtpSettings& ASettings,
                                                 TCvMessage& AMessage)
{
    TAttempt result;
    if (!FKept) {
        // A port that is no number throws from here, before anything is connected.
        auto connection = std::make_unique<TSmtpConnection>(ASettings);
        if (!Step([&] { connection->ObtainAccessToken(); }, &result.Failure))
            return result;
        if (!Step([&] { connection->Client().Connect(); }, &result.Failure))
            return result;
        FKept = std::move(connection);
        FKeptFor = ASettings;
        FMessages = 0;
    }
    TCvSMTP& client = FKept->Client();
    ++FMessages;
    // The connection's last message takes its QUIT along.
    client.SetQuitWithMessage(!ASettings.ReuseConnection ||
                              FMessages >= ASettings.MessagesPerConnection);
    bool gone = false;
    const bool delivered = Step([&] { client.Send(AMessage); }, &result.Failure, &gone);
    FLastUse = FClock();
    if (delivered)
        return result;
    result.Replaceable = gone && !client.MessageDataStarted();
    if (!client.DidAuthenticate())
        FKept->ForgetAccessToken();
    if (!FKept->HandshakeError().isEmpty())
        result.Failure->Reason += u' ' + FKept->HandshakeError().simplified();
    return result;
}

// What stays open for the next delivery: a connection in step with the server, within the
// limits. After the server's 250 to the final "." a failing QUIT no longer changes the outcome.
void TSmtpDeliverer::AfterDelivery(const TSmtpSettings& ASettings, const TDeliveryOutcome& AOutcome)
{
    if (!FKept)
        return;
    if (AOutcome.Kind == TOutcomeKind::Aborted || !FKept->Client().Connected()) {
        // An aborted delivery says nothing more to the server.
        Drop();
        return;
    }
    const bool keep = ASettings.ReuseConnection && FMessages < ASettings.MessagesPerConnection &&
                      (AOutcome.IsDelivered() || AOutcome.Kind == TOutcomeKind::Deferred ||
                       (AOutcome.Kind == TOutcomeKind::Failed && !AOutcome.Fatal));
    if (!keep)
        Close();
}

void TSmtpDeliverer::Close() noexcept
{
    if (!FKept)
        return;
    try {
        FKept->Client().Disconnect(true);
    } catch (...) {
        // The connection is closed all the same; a goodbye that failed changes nothing.
    }
    FKept.reset();
}

void TSmtpDeliverer::Drop() noexcept
{
    if (!FKept)
        return;
    try {
        FKept->Client().Disconnect(false);
    } catch (...) {
        // Closed without a word, as meant.
    }
    FKept.reset();
}
