#include "mailing/delivery/SmtpDelivery.h"

#include "mailing/delivery/SmtpDeliverer.h"

TDeliveryOutcome DeliverViaSmtp(const TSmtpSettings& ASettings, const TMailJob& AMail,
                                const QStringList& ABody)
{
    TSmtpSettings once = ASettings;
    once.ReuseConnection = false;
    TSmtpDeliverer deliverer;
    return deliverer.Deliver(once, AMail, ABody);
}
