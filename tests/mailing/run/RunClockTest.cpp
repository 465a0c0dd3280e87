// The engine's clocks: the virtual one fires its timers in order as it is moved on, and the
// system one fires and cancels through the event loop.

#include "EventLoop.h"
#include "VirtualRunClock.h"

#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(VirtualRunClockTest, FiresDueTimersInOrderWithTheClockAtTheirMoment)
{
    TVirtualRunClock clock;
    QStringList fired;
    auto note = [&](const QString& AName) {
        return
            [&fired, &clock, AName] { fired << AName + u'@' + QString::number(clock.Elapsed()); };
    };
    clock.Schedule(300, note("c"));
    clock.Schedule(100, note("a"));
    const auto cancelled = clock.Schedule(200, note("never"));
    clock.Schedule(100, note("b")); // same moment as "a", scheduled later
    // A timer a callback schedules fires in the same move when it falls due within it.
    clock.Schedule(250, [&] { clock.Schedule(10, note("d")); });
    clock.Schedule(1000, note("late"));
    clock.Cancel(cancelled);

    clock.Advance(400);
    EXPECT_EQ(fired, QStringList({"a@100", "b@100", "d@260", "c@300"}));
    EXPECT_EQ(clock.Now(), TVirtualRunClock::DefaultStart().addMSecs(400));
    EXPECT_EQ(clock.NextTimerIn(), 600);
    EXPECT_TRUE(clock.AdvanceToNextTimer());
    EXPECT_EQ(fired.last(), "late@1000");
    EXPECT_FALSE(clock.AdvanceToNextTimer()) << "nothing left";
}

TEST(VirtualRunClockTest, ARunTimerStartedAgainReplacesItsTimerAndStopsWhenDestroyed)
{
    TVirtualRunClock clock;
    int fired = 0;
    {
        TRunTimer timer(clock);
        timer.Start(100, [&] { fired += 1; });
        timer.Start(200, [&] { fired += 10; });
        EXPECT_EQ(clock.PendingTimers(), 1);
        clock.Advance(200);
        EXPECT_EQ(fired, 10);
        EXPECT_FALSE(timer.Active()) << "over once fired";
        // A callback may start its own timer again.
        timer.Start(50, [&] {
            ++fired;
            timer.Start(50, [&] { fired += 100; });
        });
        clock.Advance(60);
        EXPECT_TRUE(timer.Active());
    }
    EXPECT_EQ(clock.PendingTimers(), 0) << "destroyed: cancelled";
    clock.Advance(1000);
    EXPECT_EQ(fired, 11);
}

TEST(SystemRunClockTest, FiresThroughTheEventLoopAndNotOnceCancelled)
{
    CvTestApplication();
    TSystemRunClock clock;
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_GE(clock.Now(), before);
    bool fired = false;
    bool cancelledFired = false;
    const auto cancelled = clock.Schedule(0, [&] { cancelledFired = true; });
    clock.Schedule(1, [&] { fired = true; });
    clock.Cancel(cancelled);
    EXPECT_FALSE(fired) << "never from Schedule itself";
    EXPECT_TRUE(SpinUntil([&] { return fired; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(cancelledFired);
}

} // namespace
