// Sending limits on the engine's virtual clock: a run at its limit waits until the window has room,
// says until when once, and goes on by itself; a restart during the wait keeps the count, which
// comes from the journals of the account's runs.

#include "EngineFixture.h"

#include "mailing/run/RunHistory.h"
#include "mailing/run/RunJournal.h"
#include "mailing/run/RunPlanner.h"
#include "mailing/run/SendingLimits.h"
#include "mailing/text/DateTimeText.h"

#include "tests/support/CvQtPrinters.h"

#include <QTemporaryDir>

namespace {

TRouteSettings Account(const QString& AUser)
{
    TRouteSettings route;
    route.UseMapi = false;
    route.Smtp.Host = QStringLiteral("smtp.example.org");
    route.Smtp.Username = AUser;
    return route;
}

class SendingLimitsTest : public TEngineTest {
protected:
    // Lets the run go on through the clock, one of the engine's own wait steps at a time, until
    // ACount deliveries were made: the clock's elapsed time at each delivery.
    QList<qint64> DeliveryTimes(int ACount)
    {
        QList<qint64> times;
        const auto grew = [&] { return FDeliverer.Sent().size() > times.size(); };
        while (times.size() < ACount) {
            // Moves on only while the run waits, so that no step is taken past a delivery.
            if (!SpinUntil([&] { return grew() || FRun->State() == TState::Waiting; }))
                break;
            if (grew())
                times << FClock.Elapsed();
            else if (!FClock.AdvanceToNextTimer())
                break;
        }
        return times;
    }
};

TEST_F(SendingLimitsTest, ARunAtItsLimitWaitsUntilTheWindowHasRoom)
{
    FDelaySeconds = 1;
    TRunPlan plan;
    plan.Passes = 5;
    plan.Limits = {3, 0, 0};
    Start({"a@x", "b@x", "c@x", "d@x", "e@x"}, std::move(plan));
    const QDateTime start = FClock.Now();
    EXPECT_EQ(DeliveryTimes(5), QList<qint64>({0, 1000, 2000, 60000, 61000}))
        << "the fourth once the first has left the minute, the fifth a delay later";
    ASSERT_TRUE(ReachEnd());
    const QString waiting =
        "Waiting until " + LogTimeStamp(start.addSecs(60)) + ": at most 3 messages per minute.";
    EXPECT_EQ(FLog.mid(0, 5), QStringList({"a@x ok.", "b@x ok.", "c@x ok.", waiting, "d@x ok."}));
    EXPECT_EQ(FLog.count(waiting), 1) << "said once";
    EXPECT_EQ(FLog.last(), "5 / 5 was sent.");
}

TEST_F(SendingLimitsTest, ARestartDuringTheWaitKeepsTheCount)
{
    QTemporaryDir runs;
    const QStringList list{"a@x", "b@x", "c@x", "d@x", "e@x"};
    // Another account's run of the same minute counts nothing against this one.
    {
        const auto other = TRunJournal::Create(
            runs.path(), {TMailJob(), {}, Account("bob"), {"z@x"}}, FClock.Now());
        other->UseClock(FClock);
        other->Started(0, "z@x");
        other->Outcome(0, "z@x", TDeliveryOutcome::Delivered());
    }
    TRunPlan plan;
    plan.Passes = 5;
    plan.Limits = {3, 0, 0};
    plan.Journal = TRunJournal::Create(runs.path(), {TMailJob(), {}, Account("alice"), list},
                                       FClock.Now().addSecs(1));
    const QString folder = plan.Journal->Folder();
    const QDateTime start = FClock.Now();
    FDelaySeconds = 1;
    Start(list, std::move(plan));
    ASSERT_EQ(DeliveryTimes(3).size(), 3);
    ASSERT_TRUE(ReachState(TState::Waiting));
    FClock.Advance(10000);
    FRun->Interrupt();
    FRun.reset();

    TPlannedRun resumed = CvPlanResumedRun(CvReadRunHistory(folder));
    resumed.Plan.Limits = {3, 0, 0};
    resumed.Plan.SentBefore =
        CvAccountSendTimes(runs.path(), Account("alice"), FClock.Now().addDays(-1));
    ASSERT_EQ(resumed.Plan.SentBefore.size(), 3) << "alice's three, not bob's one";
    FDeliverer.Reset();
    FLog.clear();
    Start(resumed.Recipients, std::move(resumed.Plan));
    ASSERT_TRUE(ReachState(TState::Waiting));
    EXPECT_EQ(FLog.last(), "Waiting until " + LogTimeStamp(start.addSecs(60)) +
                               ": at most 3 messages per minute.");
    FClock.Advance(FClock.Now().msecsTo(start.addSecs(60)) - 1);
    EXPECT_TRUE(FDeliverer.Sent().isEmpty()) << "not before the minute is over";
    FClock.Advance(1);
    ASSERT_TRUE(ReachSent(1));
    EXPECT_EQ(FDeliverer.Sent(), QStringList({"d@x"}));
    FRun->Abort();
    ASSERT_TRUE(ReachEnd());
}

// The wait of each limit, by hand: the times sent, oldest first, and when the next may go.
TEST(SendingLimitsWaitTest, TheNextMessageWaitsForTheLongestReachedLimit)
{
    const QDateTime now(QDate(2024, 3, 1), QTime(12, 0));
    const auto ago = [&](int ASeconds) { return now.addSecs(-ASeconds); };
    const struct {
        const char* Case;
        TSendingLimits Limits;
        QList<QDateTime> Sent;
        int WaitSeconds; // -1: no wait
        const char* Per;
    } rows[] = {
        {"no limit", {0, 0, 0}, {ago(1), ago(2)}, -1, ""},
        {"under the minute's limit", {3, 0, 0}, {ago(70), ago(30), ago(10)}, -1, ""},
        {"the minute is full: until the oldest of it is 60 s old",
         {2, 0, 0},
         {ago(70), ago(30), ago(10)},
         30,
         "minute"},
        {"the hour is full and holds longer than the minute",
         {2, 3, 0},
         {ago(3000), ago(30), ago(10)},
         600,
         "hour"},
        {"the day is full", {0, 0, 2}, {ago(80000), ago(100)}, 6400, "day"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        const TLimitWait wait = CvLimitWait(row.Limits, row.Sent, now);
        if (row.WaitSeconds < 0) {
            EXPECT_FALSE(wait.Until.isValid());
            continue;
        }
        EXPECT_EQ(wait.Until, now.addSecs(row.WaitSeconds));
        EXPECT_EQ(wait.Per, QString::fromLatin1(row.Per));
    }
}

} // namespace
