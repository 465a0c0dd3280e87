#include "mailing/delivery/Deliverer.h"

#include "mailing/delivery/DeliveryFailure.h"
#include "mailing/delivery/MapiDelivery.h"
#include "mailing/delivery/PersonalAttachments.h"
#include "mailing/job/BodyImages.h"

namespace {

// The recipient's own file or the body's image that is not there; a file system that gives no
// answer fails as reading an attachment would (the run pauses), an Abort ends the wait.
std::optional<TDeliveryOutcome> MissingFile(const TDeliveryRequest& ARequest)
{
    try {
        if (std::optional<TDeliveryOutcome> missing =
                CvMissingPersonalAttachment(ARequest.PersonalAttachments))
            return missing;
        return CvMissingBodyImage(CvBodyImages(ARequest.Mail, ARequest.Body));
    } catch (const std::exception& AError) {
        return CvOutcomeOfError(AError);
    }
}

} // namespace

TDeliveryOutcome TRouteDeliverer::Deliver(const TDeliveryRequest& ARequest)
{
    // A recipient's own file that is not there fails that recipient before any route runs; a
    // connection kept for the next delivery stays as it is.
    if (std::optional<TDeliveryOutcome> missing = MissingFile(ARequest))
        return *missing;
    // No window owns what the mail program might show: deliveries run off the window's thread.
    if (ARequest.Route.UseMapi) {
        FSmtp.Close();
        return DeliverViaMapi(FMapi, 0, ARequest.Mail, ARequest.Body);
    }
    return FSmtp.Deliver(ARequest.Route.Smtp, ARequest.Mail, ARequest.Body);
}
