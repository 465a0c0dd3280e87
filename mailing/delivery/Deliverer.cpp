#include "mailing/delivery/Deliverer.h"

#include "mailing/delivery/MapiDelivery.h"
#include "mailing/delivery/PersonalAttachments.h"

TDeliveryOutcome TRouteDeliverer::Deliver(const TDeliveryRequest& ARequest)
{
    // A recipient's own file that is not there fails that recipient before any route runs; a
    // connection kept for the next delivery stays as it is.
    if (std::optional<TDeliveryOutcome> missing =
            CvMissingPersonalAttachment(ARequest.PersonalAttachments))
        return *missing;
    // No window owns what the mail program might show: deliveries run off the window's thread.
    if (ARequest.Route.UseMapi) {
        FSmtp.Close();
        return DeliverViaMapi(FMapi, 0, ARequest.Mail, ARequest.Body);
    }
    return FSmtp.Deliver(ARequest.Route.Smtp, ARequest.Mail, ARequest.Body);
}
