#pragma once
// The run engine without a window, on a virtual clock, against a scripted deliverer on the run's
// worker thread. The test moves the clock; the spin only lets the worker's reports arrive.

#include "EventLoop.h"
#include "VirtualRunClock.h"

#include "mailing/run/MailingRun.h"
#include "mailing/run/RecipientSource.h"
#include "platform/CvCancellation.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// Answers the deliveries in turn from a script (delivered once it runs out) and can hold them
// until the test lets them go. Deliver runs on the worker thread; the rest on the test's.
class TScriptedDeliverer : public TDeliverer {
public:
    // As new: no script, nothing held, nothing sent.
    void Reset()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FAnswers.clear();
        FHeld = false;
        FHoldFrom = -1;
        FHonourCancel = true;
        FSent.clear();
        FCalls.clear();
        FRoutes.clear();
        FRequests.clear();
        FChanged.notify_all();
    }
    void Answer(QList<TDeliveryOutcome> AOutcomes)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FAnswers = std::move(AOutcomes);
    }
    // The next deliveries wait for Release(). AHonourCancel: an abort ends the wait with the
    // outcome "aborted", as a socket wait does; otherwise the delivery goes on regardless to its
    // answer, as one in name resolution does.
    void Hold(bool AHonourCancel = true)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FHeld = true;
        FHonourCancel = AHonourCancel;
    }
    // Deliveries from the ATurn-th on (from 0, counted since the last Reset) wait for Release():
    // set before the run starts, it holds exactly that delivery however fast the run goes on.
    void HoldFrom(qsizetype ATurn)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FHoldFrom = ATurn;
        FHonourCancel = true;
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FHeld = false;
        FHoldFrom = -1;
        FChanged.notify_all();
    }
    QStringList Sent() const
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FSent;
    }
    // The deliveries (their "to" entries) and "end" for each EndConnection, in order.
    QStringList Calls() const
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FCalls;
    }
    std::vector<TRouteSettings> Routes() const
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FRoutes;
    }
    // Every delivery as it was handed over, in turn.
    std::vector<TDeliveryRequest> Requests() const
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FRequests;
    }
    // A delivery is being held now.
    bool Holding() const
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FHolding > 0;
    }

    TDeliveryOutcome Deliver(const TDeliveryRequest& ARequest) override
    {
        const TCvCancellation* cancellation = TCvCancellation::Current();
        std::unique_lock<std::mutex> lock(FMutex);
        FSent << ARequest.Mail.Value(QStringLiteral("to"));
        FCalls << FSent.last();
        FRoutes.push_back(ARequest.Route);
        FRequests.push_back(ARequest);
        const qsizetype turn = FSent.size() - 1;
        ++FHolding;
        while ((FHeld || (FHoldFrom >= 0 && turn >= FHoldFrom)) &&
               !(FHonourCancel && cancellation->Cancelled()))
            FChanged.wait_for(lock, std::chrono::milliseconds(2));
        --FHolding;
        const TDeliveryOutcome answer =
            turn < FAnswers.size() ? FAnswers[turn] : TDeliveryOutcome::Delivered();
        const bool honourCancel = FHonourCancel;
        lock.unlock();
        if (honourCancel)
            cancellation->Check(); // ECvCancelled: the worker reports "aborted"
        return answer;
    }

    void EndConnection() noexcept override
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FCalls << QStringLiteral("end");
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    QList<TDeliveryOutcome> FAnswers;
    bool FHeld = false;
    qsizetype FHoldFrom = -1;
    bool FHonourCancel = true;
    int FHolding = 0;
    QStringList FSent;
    QStringList FCalls;
    std::vector<TRouteSettings> FRoutes;
    std::vector<TDeliveryRequest> FRequests;
};

class TEngineTest : public ::testing::Test {
protected:
    using TState = TMailingRun::TState;
    using TEnd = TMailingRun::TEnd;

    TEngineTest() { CvTestApplication(); }
    ~TEngineTest() override
    {
        FDeliverer.Release();
        FRun.reset();
    }

    // A run over ARecipients (with AFields for AColumns, when given), of all of them unless
    // APlan says otherwise; its route is FRoute and its delay FDelaySeconds, read at each use.
    void Start(const QStringList& ARecipients, std::optional<TRunPlan> APlan = std::nullopt,
               const QStringList& AColumns = {}, const QList<QStringList>& AFields = {})
    {
        FRecipients = std::make_unique<TFixedRecipients>(ARecipients, AColumns, AFields);
        FRun = std::make_unique<TMailingRun>(
            FDeliverer, *FRecipients,
            TMailingRun::THooks{[this] { return FDelaySeconds; }, [this] { return FRoute(); }},
            FClock);
        QObject::connect(FRun.get(), &TMailingRun::LogLine, [this](const QString& AText) {
            FStamps << AText.section(QStringLiteral("> "), 0, 0);
            FLog << AText.section(QStringLiteral("> "), 1);
        });
        QObject::connect(FRun.get(), &TMailingRun::Ended,
                         [this](TMailingRun::TEnd AHow) { FEnds.push_back(AHow); });
        QObject::connect(FRun.get(), &TMailingRun::RunError,
                         [this](const QString& AMessage) { FErrors << AMessage; });
        if (!APlan) {
            APlan = TRunPlan();
            APlan->Passes = int(ARecipients.size());
        }
        ASSERT_TRUE(FRun->Start(std::move(*APlan)));
    }

    // Lets the worker's reports in until the run is in AState.
    [[nodiscard]] bool ReachState(TState AState)
    {
        return SpinUntil([&] { return FRun->State() == AState; });
    }
    // Lets the worker's reports in until ACount deliveries were made.
    [[nodiscard]] bool ReachSent(int ACount)
    {
        return SpinUntil([&] { return FDeliverer.Sent().size() >= ACount; });
    }
    [[nodiscard]] bool ReachEnd()
    {
        return SpinUntil([&] { return !FRun->Active(); });
    }

    TScriptedDeliverer FDeliverer;
    TVirtualRunClock FClock;
    int FDelaySeconds = 3;
    std::function<TRouteSettings()> FRoute = [] { return TRouteSettings(); };
    std::unique_ptr<TFixedRecipients> FRecipients;
    std::unique_ptr<TMailingRun> FRun;
    QStringList FLog;    // the texts after the time stamps, oldest first
    QStringList FStamps; // the time stamps
    std::vector<TMailingRun::TEnd> FEnds;
    QStringList FErrors;
};
