/*
 * Turns the settings into a route and carries each request out on it, through the mail program or
 * over SMTP.
 */
#include "mailing/Deliverer.h"

#include "mailing/MapiDelivery.h"
#include "mailing/SettingsFile.h"

TRouteSettings CvRouteSettingsOf(const TMainSettings& ASettings)
{
    TRouteSettings route;
    route.UseMapi = ASettings.UseMapi;
    route.Smtp.Host = ASettings.SmtpHost;
    route.Smtp.Port = ASettings.SmtpPort;
    route.Smtp.Username = ASettings.SmtpUser;
    route.Smtp.Password = ASettings.SmtpPass;
    route.Smtp.ExplicitTLS = ASettings.SmtpExplicitTls;
    route.Smtp.Authentication = ASettings.SmtpAuthentication;
    route.Smtp.OAuth = ASettings.OAuth;
    return route;
}

TDeliveryOutcome TRouteDeliverer::Deliver(const TDeliveryRequest& ARequest)
{
    // No window owns what the mail program might show: deliveries run off the window's thread.
    if (ARequest.Route.UseMapi)
        return DeliverViaMapi(FMapi, 0, ARequest.Mail, ARequest.Body);
    // The route comes with the request and is not kept in the deliverer, so settings changed
    // during a run can apply from its next delivery on.
    return DeliverViaSmtp(ARequest.Route.Smtp, ARequest.Mail, ARequest.Body);
}
