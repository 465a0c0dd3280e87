#include "mailing/delivery/SmtpDelivery.h"

#include "mailing/delivery/DeliveryFailure.h"
#include "mailing/delivery/SmtpConnection.h"
#include "mailing/job/JobMessage.h"
#include "message/CvMessage.h"
#include "smtp/CvSMTP.h"

#include <optional>

namespace {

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

} // namespace

TDeliveryOutcome DeliverViaSmtp(const TSmtpSettings& ASettings, const TMailJob& AMail,
                                const QStringList& ABody)
{
    TSmtpConnection connection(ASettings);
    TCvSMTP& client = connection.Client();
    TCvMessage message;
    std::optional<TDeliveryOutcome> failure;
    if (!Attempt([&] { CvFillMessage(AMail, ABody, message); }, &failure))
        return *failure;

    if (!Attempt([&] { connection.ObtainAccessToken(); }, &failure))
        return *failure;
    if (!Attempt([&] { client.Connect(); }, &failure))
        return *failure;
    const bool delivered = Attempt([&] { client.Send(message); }, &failure);
    if (!delivered && !client.DidAuthenticate())
        connection.ForgetAccessToken();
    if (!delivered && !connection.HandshakeError().isEmpty())
        failure->Reason += u' ' + connection.HandshakeError().simplified();
    // After the server's 250 to the final "." the message is on its way: a failing QUIT
    // no longer changes that. An aborted delivery says nothing more to the server.
    const bool aborted = !delivered && failure->Kind == TOutcomeKind::Aborted;
    Attempt([&] { client.Disconnect(!aborted); }, delivered ? nullptr : &failure);
    return delivered ? TDeliveryOutcome::Delivered() : *failure;
}
