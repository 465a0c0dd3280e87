#pragma once
// One delivery as the run engine hands it to its worker thread, and the deliverer that carries it
// out. A deliverer is called on the worker thread only, one delivery at a time; its settings are
// values (never widgets). The password passes through TRouteSettings in memory only.

#include "mailing/delivery/DeliveryOutcome.h"
#include "mailing/delivery/SmtpDeliverer.h"
#include "mailing/delivery/SmtpDelivery.h"
#include "mailing/job/MailJob.h"

#include <QStringList>

#include <functional>

class TCvSimpleMapi;

struct TDeliveryRequest {
    TMailJob Mail; // with its "to" entry
    QStringList Body;
    TRouteSettings Route;
    // Attachment paths filled per recipient (TMergedMessage): a file among them that is missing
    // fails this delivery instead of being left out.
    QStringList PersonalAttachments;
};

class TDeliverer {
public:
    virtual ~TDeliverer() = default;
    // Never returns for a delivery it cannot judge: every failure is an outcome. It throws only
    // for a setting that makes every delivery impossible in a way the run must stop on (a port
    // text that is no number: ECvConvertError), which ends the run with the error's message.
    virtual TDeliveryOutcome Deliver(const TDeliveryRequest& ARequest) = 0;
    // The run pauses, ends or waits long: a connection kept for the next delivery is closed
    // (politely). Never throws.
    virtual void EndConnection() noexcept {}
};

// A deliverer made of a function (tools, tests).
class TFunctionDeliverer : public TDeliverer {
public:
    using TFunction = std::function<TDeliveryOutcome(const TDeliveryRequest&)>;
    explicit TFunctionDeliverer(TFunction AFunction) : FFunction(std::move(AFunction)) {}
    TDeliveryOutcome Deliver(const TDeliveryRequest& ARequest) override
    {
        return FFunction(ARequest);
    }

private:
    TFunction FFunction;
};

// The real routes: DeliverViaMapi on AMapi, or SMTP with a connection kept between deliveries
// as the route's settings allow (TSmtpDeliverer). A request whose personal attachments cannot
// all be read, or whose body's local images cannot, fails before either runs
// (PersonalAttachments.h).
class TRouteDeliverer : public TDeliverer {
public:
    // AMapi must outlive the deliverer and is used on the worker thread only.
    explicit TRouteDeliverer(TCvSimpleMapi& AMapi) : FMapi(AMapi) {}
    TDeliveryOutcome Deliver(const TDeliveryRequest& ARequest) override;
    void EndConnection() noexcept override { FSmtp.Close(); }

private:
    TCvSimpleMapi& FMapi;
    TSmtpDeliverer FSmtp;
};
