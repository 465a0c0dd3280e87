#pragma once
// The deliverer the window's deliveries go to: the window's stand-in when one is set (tests and
// tools, Tf_main::SetDeliverer), else the real routes. Called on a worker thread.

#include "mailing/delivery/Deliverer.h"

#include <atomic>

class TWindowDeliverer : public TDeliverer {
public:
    // Both must outlive the deliverer.
    TWindowDeliverer(TDeliverer& ARoutes, const std::atomic<TDeliverer*>& AStandIn)
        : FRoutes(ARoutes), FStandIn(AStandIn)
    {
    }
    TDeliveryOutcome Deliver(const TDeliveryRequest& ARequest) override
    {
        TDeliverer* standIn = FStandIn.load();
        return (standIn ? *standIn : FRoutes).Deliver(ARequest);
    }
    // The routes keep a connection between the deliveries of a run: it must end when the run
    // pauses, waits long or ends, also while a stand-in is set.
    void EndConnection() noexcept override
    {
        if (TDeliverer* standIn = FStandIn.load())
            standIn->EndConnection();
        FRoutes.EndConnection();
    }

private:
    TDeliverer& FRoutes;
    const std::atomic<TDeliverer*>& FStandIn;
};
