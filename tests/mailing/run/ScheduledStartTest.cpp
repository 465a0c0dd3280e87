// The scheduled start on the engine's virtual clock: nothing is sent before the start time, the
// run starts by itself at it, and Abort ends it during the wait.

#include "EngineFixture.h"

#include "mailing/text/DateTimeText.h"

#include "tests/support/CvQtPrinters.h"

namespace {

using ScheduledStartTest = TEngineTest;

// A run planned to start a minute ahead sends nothing before it, starts by itself at it, and
// Abort ends it during that wait.
TEST_F(ScheduledStartTest, NothingIsSentBeforeTheStartTime)
{
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "aborted in the wait" : "waited for");
        FDeliverer.Reset();
        FLog.clear();
        TRunPlan plan;
        plan.Passes = 2;
        plan.StartAt = FClock.Now().addSecs(60);
        const QDateTime at = plan.StartAt;
        FDelaySeconds = 0;
        Start({"a@x", "b@x"}, std::move(plan));
        ASSERT_TRUE(ReachState(TState::Waiting));
        EXPECT_EQ(FLog.first(), "Starting at " + LogTimeStamp(at) + ".");
        FClock.Advance(59999);
        EXPECT_TRUE(FDeliverer.Sent().isEmpty());
        if (abort) {
            FRun->Abort();
            EXPECT_FALSE(FRun->Active());
            EXPECT_EQ(FEnds.back(), TEnd::Aborted);
            EXPECT_EQ(FClock.PendingTimers(), 0);
            continue;
        }
        FClock.Advance(1);
        ASSERT_TRUE(ReachEnd());
        EXPECT_EQ(FDeliverer.Sent(), QStringList({"a@x", "b@x"}));
        EXPECT_EQ(FStamps[1], LogTimeStamp(at)) << "the first delivery at the start time";
    }
}

} // namespace
