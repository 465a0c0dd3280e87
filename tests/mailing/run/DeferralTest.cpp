// Recipients a server answered 450, 451 or 452 are deferred: the run goes on with the others and
// tries them again after the retry intervals, each try in the delay's turn; a deferral after the
// last interval is a failure; Abort ends a run that waits for a deferred recipient; a resumed run
// keeps the deferrals its journal recorded. All on the engine's virtual clock.

#include "EngineFixture.h"

#include "mailing/run/InterruptedRun.h"
#include "mailing/run/RunConfirmation.h"
#include "mailing/run/RunHistory.h"
#include "mailing/run/RunJournal.h"
#include "mailing/run/RunPlanner.h"
#include "mailing/text/DateTimeText.h"

#include "tests/support/CvQtPrinters.h"

#include <QTemporaryDir>

namespace {

using DeferralTest = TEngineTest;

// Postgrey's answer to a RCPT it greylists.
const QString Greylisted = QStringLiteral("451 4.7.1 Greylisted, try again later");

TDeliveryOutcome Deferred()
{
    return TDeliveryOutcome::Deferred(Greylisted);
}

TEST_F(DeferralTest, ADeferredRecipientIsTriedAgainAfterTheOthersAtItsTime)
{
    FDelaySeconds = 1;
    FDeliverer.Answer({TDeliveryOutcome::Delivered(), Deferred()});
    Start({"a@x", "b@x", "c@x"});
    ASSERT_TRUE(ReachSent(1));
    FClock.Advance(1000);
    ASSERT_TRUE(ReachSent(2));
    ASSERT_TRUE(ReachState(TState::Waiting));
    const QDateTime deferredAt = FClock.Now();
    FClock.Advance(1000);
    ASSERT_TRUE(ReachSent(3));
    ASSERT_TRUE(ReachState(TState::Waiting)) << "the list is done, b@x is still to go";
    // The retry comes 300 s after the deferral, not a moment sooner.
    FClock.Advance(FClock.Now().msecsTo(deferredAt.addSecs(300)) - 1);
    EXPECT_EQ(FDeliverer.Sent().size(), 3);
    FClock.Advance(1);
    ASSERT_TRUE(ReachEnd());

    EXPECT_EQ(FDeliverer.Sent(), QStringList({"a@x", "b@x", "c@x", "b@x"}));
    EXPECT_EQ(FEnds.back(), TEnd::Completed);
    EXPECT_EQ(FLog[1], "b@x deferred. " + Greylisted + ". Trying again at " +
                           LogTimeStamp(deferredAt.addSecs(300)) + ".");
    EXPECT_EQ(FLog[3], "b@x ok.");
    EXPECT_EQ(FLog.last(), "3 / 3 was sent.");
}

// The intervals from the issue: 5, 15 and 30 minutes after the first, second and third deferral;
// the fourth deferral is a failure with its reason.
TEST_F(DeferralTest, ARecipientDeferredAfterTheLastRetryFailsWithTheLastReason)
{
    FDelaySeconds = 0;
    const QString last = QStringLiteral("452 4.2.2 Mailbox full");
    FDeliverer.Answer({Deferred(), Deferred(), Deferred(), TDeliveryOutcome::Deferred(last)});
    QList<qint64> tries;
    Start({"a@x"});
    for (int attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_TRUE(ReachSent(attempt));
        tries << FClock.Elapsed();
        if (attempt == 4)
            break;
        ASSERT_TRUE(ReachState(TState::Waiting));
        // The engine's own wait steps, up to the retry.
        while (FDeliverer.Sent().size() == attempt && FClock.AdvanceToNextTimer()) {
        }
    }
    ASSERT_TRUE(ReachEnd());
    EXPECT_EQ(tries, QList<qint64>({0, 300000, 300000 + 900000, 300000 + 900000 + 1800000}));
    EXPECT_EQ(FLog.last(), "0 / 1 was sent.");
    EXPECT_TRUE(FLog.contains("a@x failed. " + last));
    EXPECT_EQ(FEnds.back(), TEnd::Completed);
}

TEST_F(DeferralTest, AbortDuringTheWaitForADeferredRecipientEndsTheRun)
{
    QTemporaryDir runs;
    TRunPlan plan;
    plan.Passes = 1;
    plan.Journal = TRunJournal::Create(runs.path(), {TMailJob(), {}, {}, {"a@x"}}, FClock.Now());
    const QString folder = plan.Journal->Folder();
    FDeliverer.Answer({Deferred()});
    Start({"a@x"}, std::move(plan));
    ASSERT_TRUE(ReachState(TState::Waiting));
    FClock.Advance(60000);
    FRun->Abort();
    EXPECT_FALSE(FRun->Active());
    EXPECT_EQ(FEnds.back(), TEnd::Aborted);
    EXPECT_EQ(FClock.PendingTimers(), 0);
    EXPECT_EQ(FDeliverer.Sent().size(), 1);
    const TRunHistory history = CvReadRunHistory(folder);
    ASSERT_TRUE(history.Outcomes[0]);
    EXPECT_EQ(history.Outcomes[0]->Kind, TOutcomeKind::Deferred);
    EXPECT_EQ(CvRetryScope(history).Retried, QStringList({"a@x"}))
        << "Retry Failed takes a recipient left deferred";
}

// The program ends while the last recipient waits for its retry, every other one done: the run
// is still interrupted, so the window offers it at its next start instead of leaving b@x out.
TEST_F(DeferralTest, ARunWhoseOnlyRecipientLeftIsDeferredIsStillInterrupted)
{
    QTemporaryDir runs;
    const QStringList list{"a@x", "b@x"};
    TRunPlan plan;
    plan.Passes = 3;
    plan.Journal = TRunJournal::Create(runs.path(), {TMailJob(), {}, {}, list}, FClock.Now());
    const QString folder = plan.Journal->Folder();
    FDelaySeconds = 1;
    FDeliverer.Answer({TDeliveryOutcome::Delivered(), Deferred()});
    Start(list, std::move(plan));
    ASSERT_TRUE(ReachSent(1));
    FClock.Advance(1000);
    ASSERT_TRUE(ReachSent(2));
    ASSERT_TRUE(ReachState(TState::Waiting));
    FRun->Interrupt();
    FRun.reset();

    const TRunHistory history = CvReadRunHistory(folder);
    EXPECT_EQ(history.FirstUndecided(), 2) << "every recipient has an outcome";
    EXPECT_TRUE(CvIsInterrupted(history));
    EXPECT_TRUE(CvInterruptedRunText(history).endsWith("was interrupted after 1 of 2 recipients."))
        << CvInterruptedRunText(history).toStdString();
    EXPECT_EQ(CvPreviewRun(CvResumePreviewPlan(history), TFixedRecipients(list)).Recipients, 1)
        << "the question counts the deferred recipient";
    EXPECT_EQ(CvPlanResumedRun(history).Plan.Deferred.size(), 1);
}

// The program ends while b@x waits for its retry; resumed, the run keeps the deferral: it sends
// c@x, then b@x at the time the first run set (300 s after its deferral), and a second deferral
// waits the second interval.
TEST_F(DeferralTest, AResumedRunKeepsTheDeferralsOfItsJournal)
{
    QTemporaryDir runs;
    const QStringList list{"a@x", "b@x", "c@x"};
    TRunPlan plan;
    plan.Passes = 3;
    plan.Journal = TRunJournal::Create(runs.path(), {TMailJob(), {}, {}, list}, FClock.Now());
    const QString folder = plan.Journal->Folder();
    FDelaySeconds = 10;
    FDeliverer.Answer({TDeliveryOutcome::Delivered(), Deferred()});
    Start(list, std::move(plan));
    ASSERT_TRUE(ReachSent(1));
    FClock.Advance(10000);
    ASSERT_TRUE(ReachSent(2));
    ASSERT_TRUE(ReachState(TState::Waiting));
    const QDateTime deferredAt = FClock.Now();
    FRun->Interrupt();
    FRun.reset();

    FClock.Advance(60000);
    const TRunHistory history = CvReadRunHistory(folder);
    ASSERT_TRUE(history.Outcomes[1]);
    EXPECT_EQ(history.Outcomes[1]->Kind, TOutcomeKind::Deferred);
    EXPECT_EQ(history.Deferrals.value(1).Count, 1);
    EXPECT_EQ(history.Deferrals.value(1).Last, deferredAt) << "the journal stamps the run's time";
    TPlannedRun resumed = CvPlanResumedRun(history);
    ASSERT_EQ(resumed.Plan.Deferred.size(), 1);
    FDeliverer.Reset();
    FDeliverer.Answer({TDeliveryOutcome::Delivered(), Deferred()});
    FLog.clear();
    Start(resumed.Recipients, std::move(resumed.Plan));
    ASSERT_TRUE(ReachSent(1));
    EXPECT_EQ(FDeliverer.Sent(), QStringList({"c@x"}));
    ASSERT_TRUE(ReachState(TState::Waiting));
    FClock.Advance(FClock.Now().msecsTo(deferredAt.addSecs(300)) - 1);
    EXPECT_EQ(FDeliverer.Sent().size(), 1) << "not before the first run's time";
    FClock.Advance(1);
    ASSERT_TRUE(ReachSent(2));
    ASSERT_TRUE(ReachState(TState::Waiting));
    EXPECT_EQ(FLog.last(), "b@x deferred. " + Greylisted + ". Trying again at " +
                               LogTimeStamp(FClock.Now().addSecs(900)) + ".")
        << "its second deferral";
    FRun->Abort();
    ASSERT_TRUE(ReachEnd());
}

} // namespace
