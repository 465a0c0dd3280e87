#include "mailing/delivery/Deliverer.h"

#include "mailing/delivery/MapiDelivery.h"

TDeliveryOutcome TRouteDeliverer::Deliver(const TDeliveryRequest& ARequest)
{
    // No window owns what the mail program might show: deliveries run off the window's thread.
    if (ARequest.Route.UseMapi) {
        FSmtp.Close();
        return DeliverViaMapi(FMapi, 0, ARequest.Mail, ARequest.Body);
    }
    return FSmtp.Deliver(ARequest.Route.Smtp, ARequest.Mail, ARequest.Body);
}
