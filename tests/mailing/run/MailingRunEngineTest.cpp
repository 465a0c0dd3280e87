// The run engine without a window, on a virtual clock: the wait between two deliveries, a delay
// changed during it, pause and continue, abort in each state, the pause on a fatal failure, when
// the deliverer is told to end a connection it keeps, what a resumed run leaves out, and the
// journal it keeps.

#include "EngineFixture.h"

#include "mailing/run/RunHistory.h"
#include "mailing/run/RunJournal.h"
#include "mailing/run/RunPlanner.h"
#include "mailing/text/DateTimeText.h"
#include "platform/CvTextFile.h"

#include "tests/support/CvQtPrinters.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using MailingRunEngineTest = TEngineTest;

// The journal's records after the header, without their time: "index,recipient,outcome,reason".
QStringList JournalRecords(const QString& AFolder)
{
    QStringList records = CvLoadTextLines(QDir(AFolder).filePath(TRunJournal::FileName));
    records.removeFirst();
    for (QString& record : records)
        record = record.section(u',', 1);
    return records;
}

// The delay counts from the start of the previous delivery: a delivery that takes longer than
// the delay is followed by the next one at once.
TEST_F(MailingRunEngineTest, TheNextDeliveryStartsOnceTheDelayHasPassedSinceThePreviousStarted)
{
    const struct {
        const char* Where; // the delivery's duration against the delay
        int DelaySeconds;
        qint64 DeliveryMs;
        qint64 WaitAfterItMs; // delay less duration, at least 0
    } rows[] = {
        {"a delivery of no time waits the whole delay", 3, 0, 3000},
        {"a delivery of 1 s before a 3 s delay waits 2 s", 3, 1000, 2000},
        {"a delivery longer than the delay is followed at once", 1, 5000, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        FDelaySeconds = row.DelaySeconds;
        FDeliverer.Reset();
        FDeliverer.Hold();
        Start({"a@x", "b@x"});
        ASSERT_TRUE(SpinUntil([&] { return FDeliverer.Holding(); }));
        FClock.Advance(row.DeliveryMs);
        FDeliverer.Release();
        if (row.WaitAfterItMs > 0) {
            ASSERT_TRUE(ReachState(TState::Waiting));
            FClock.Advance(row.WaitAfterItMs - 1);
            EXPECT_EQ(FRun->State(), TState::Waiting) << "not a millisecond early";
            FClock.Advance(1);
        }
        ASSERT_TRUE(ReachEnd());
        EXPECT_EQ(FDeliverer.Sent(), QStringList({"a@x", "b@x"}));
        EXPECT_EQ(FClock.PendingTimers(), 0) << "no wait after the last recipient";
        EXPECT_EQ(FEnds.back(), TEnd::Completed);
    }
}

TEST_F(MailingRunEngineTest, TheLogIsStampedByTheRunsClock)
{
    FDelaySeconds = 2;
    Start({"a@x", "b@x"});
    ASSERT_TRUE(ReachState(TState::Waiting));
    FClock.Advance(2000);
    ASSERT_TRUE(ReachEnd());
    const QDateTime start = TVirtualRunClock::DefaultStart();
    EXPECT_EQ(FLog, QStringList({"a@x ok.", "b@x ok.", "Finished (" + ElapsedTimeText(2000) + ")",
                                 "2 / 2 was sent."}));
    EXPECT_EQ(FStamps,
              QStringList({LogTimeStamp(start), LogTimeStamp(start.addSecs(2)),
                           LogTimeStamp(start.addSecs(2)), LogTimeStamp(start.addSecs(2))}));
}

// The delay is read at every check of the wait, so a choice made during it applies to it.
TEST_F(MailingRunEngineTest, ADelayChangedDuringTheWaitAppliesToThatWait)
{
    const struct {
        const char* Where; // the delay chosen before and during the wait
        int Before;
        qint64 ChangedAfterMs;
        int During;
        qint64 NextAtMs; // from the start of the first delivery
    } rows[] = {
        {"from 1 h to 1 s after 0.2 s", 3600, 200, 1, 1000},
        {"from 1 h to 1 s after 2 s: at once", 3600, 2000, 1, 2000},
        {"from 1 s to 10 s after 0.6 s", 1, 600, 10, 10000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        FDeliverer.Reset();
        FDelaySeconds = row.Before;
        const qint64 started = FClock.Elapsed();
        Start({"a@x", "b@x"});
        ASSERT_TRUE(ReachState(TState::Waiting));
        FClock.Advance(row.ChangedAfterMs);
        FDelaySeconds = row.During;
        // The change is seen at the next check, at most 0.2 s later.
        FClock.Advance(row.NextAtMs - (FClock.Elapsed() - started) - 1);
        if (row.NextAtMs - row.ChangedAfterMs > 200) {
            EXPECT_EQ(FRun->State(), TState::Waiting);
        }
        FClock.Advance(201);
        ASSERT_TRUE(ReachEnd());
        EXPECT_EQ(FDeliverer.Sent().size(), 2);
    }
}

// Time spent paused counts toward the delay: after Continue the next delivery follows at once
// when the delay has passed, and not before.
TEST_F(MailingRunEngineTest, APauseHoldsTheRunUntilContinue)
{
    FDelaySeconds = 3;
    Start({"a@x", "b@x", "c@x"});
    ASSERT_TRUE(ReachState(TState::Waiting));
    FClock.Advance(500);
    FRun->Pause();
    EXPECT_EQ(FRun->State(), TState::Paused);
    EXPECT_EQ(FClock.PendingTimers(), 0) << "a pause looks at no clock";
    FClock.Advance(3600 * 1000);
    EXPECT_EQ(FDeliverer.Sent().size(), 1);
    FRun->Continue();
    ASSERT_TRUE(ReachSent(2)) << "the delay passed during the pause";
    // The second wait: paused after 1 s, continued at once, the rest of the delay is waited.
    ASSERT_TRUE(ReachState(TState::Waiting));
    FClock.Advance(1000);
    FRun->Pause();
    FRun->Continue();
    EXPECT_EQ(FRun->State(), TState::Waiting);
    FClock.Advance(1999);
    EXPECT_EQ(FRun->State(), TState::Waiting);
    FClock.Advance(1);
    ASSERT_TRUE(ReachEnd());
    EXPECT_EQ(FDeliverer.Sent(), QStringList({"a@x", "b@x", "c@x"}));
    EXPECT_EQ(FLog.last(), "3 / 3 was sent.");
}

// Pause during a delivery waits for its report; Continue before it withdraws the request.
TEST_F(MailingRunEngineTest, APauseAskedForDuringADeliveryPausesOnceItHasReported)
{
    FDeliverer.Hold();
    Start({"a@x", "b@x"});
    ASSERT_TRUE(SpinUntil([&] { return FDeliverer.Holding(); }));
    FRun->Pause();
    EXPECT_EQ(FRun->State(), TState::Delivering);
    EXPECT_TRUE(FRun->PauseRequested());
    FDeliverer.Release();
    ASSERT_TRUE(ReachState(TState::Paused));
    EXPECT_FALSE(FRun->PausedOnFailure());
    FRun->Continue();
    EXPECT_EQ(FRun->State(), TState::Waiting);
    FDeliverer.Hold();
    FClock.Advance(3000);
    ASSERT_TRUE(SpinUntil([&] { return FDeliverer.Holding(); }));
    FRun->Pause();
    FRun->Continue();
    EXPECT_FALSE(FRun->PauseRequested()) << "withdrawn";
    FDeliverer.Release();
    ASSERT_TRUE(ReachEnd());
    EXPECT_EQ(FEnds.back(), TEnd::Completed);
}

// Abort ends the run at any moment, with its closing lines and "ended,aborted" in the journal;
// a delivery under way ends as "aborted", at the latest once the grace of 0.15 s has passed.
TEST_F(MailingRunEngineTest, AbortEndsTheRunInEachState)
{
    const struct {
        const char* Where; // the state the run is in when aborted
        bool HoldTheFirstDelivery;
        std::function<void()> Reach;
        QStringList Log; // after the abort, oldest first, without "Finished"
        QStringList Journal;
    } rows[] = {
        {"Waiting",
         false,
         [this] { ASSERT_TRUE(ReachState(TState::Waiting)); },
         {"a@x ok.", "1 / 3 was sent."},
         {"0,a@x,started,", "0,a@x,delivered,", ",,ended,aborted"}},
        {"Paused",
         false,
         [this] {
             ASSERT_TRUE(ReachState(TState::Waiting));
             FRun->Pause();
         },
         {"a@x ok.", "1 / 3 was sent."},
         {"0,a@x,started,", "0,a@x,delivered,", ",,ended,aborted"}},
        {"Delivering, the delivery gives up at once",
         true,
         [this] { ASSERT_TRUE(SpinUntil([&] { return FDeliverer.Holding(); })); },
         {"a@x aborted.", "0 / 3 was sent."},
         {"0,a@x,started,", "0,a@x,aborted,", ",,ended,aborted"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        FDeliverer.Reset();
        FLog.clear();
        QTemporaryDir runs;
        TPlannedRun planned =
            CvPlanNewRun({{}, {}, {}, {"a@x", "b@x", "c@x"}, 3, runs.path()}, FClock);
        const QString folder = planned.Plan.Journal->Folder();
        if (row.HoldTheFirstDelivery)
            FDeliverer.Hold();
        Start({"a@x", "b@x", "c@x"}, std::move(planned.Plan));
        row.Reach();
        FRun->Abort();
        ASSERT_TRUE(ReachEnd());
        EXPECT_EQ(FEnds.back(), TEnd::Aborted);
        EXPECT_EQ(FClock.PendingTimers(), 0);
        FLog.removeIf([](const QString& A) { return A.startsWith("Finished ("); });
        EXPECT_EQ(FLog, row.Log);
        EXPECT_EQ(JournalRecords(folder), row.Journal);
        EXPECT_EQ(FDeliverer.Sent().size(), 1) << "nothing delivered after the abort";
    }
}

// A delivery that cannot be cut short (name resolution): the run ends after the grace, and its
// outcome still reaches the journal when it comes.
TEST_F(MailingRunEngineTest, AnAbortEndsTheRunAfterTheGraceWhenTheDeliveryGoesOn)
{
    QTemporaryDir runs;
    TPlannedRun planned = CvPlanNewRun({{}, {}, {}, {"a@x", "b@x"}, 3, runs.path()}, FClock);
    const QString folder = planned.Plan.Journal->Folder();
    FDeliverer.Hold(false);
    Start({"a@x", "b@x"}, std::move(planned.Plan));
    ASSERT_TRUE(SpinUntil([&] { return FDeliverer.Holding(); }));
    FRun->Abort();
    EXPECT_EQ(FRun->State(), TState::Ending);
    FClock.Advance(149);
    QCoreApplication::processEvents();
    EXPECT_EQ(FRun->State(), TState::Ending) << "the grace is 0.15 s";
    FClock.Advance(1);
    EXPECT_FALSE(FRun->Active());
    EXPECT_EQ(FEnds.back(), TEnd::Aborted);
    EXPECT_EQ(FLog.last(), "0 / 2 was sent.");
    FDeliverer.Release();
    ASSERT_TRUE(SpinUntil([&] { return JournalRecords(folder).contains("0,a@x,delivered,"); }))
        << "the late outcome is recorded";
}

// A login refused (a failure every further recipient would meet) pauses the run before the next
// one; the clock does not end the pause; Continue tries the same recipient again at once.
TEST_F(MailingRunEngineTest, AFatalFailurePausesAndContinueTriesTheSameRecipientAgain)
{
    const QString refused = "535 5.7.8 Authentication credentials invalid";
    FDeliverer.Answer({TDeliveryOutcome::Failed(refused, true)});
    QTemporaryDir runs;
    TPlannedRun planned = CvPlanNewRun({{}, {}, {}, {"a@x", "b@x"}, 3, runs.path()}, FClock);
    const QString folder = planned.Plan.Journal->Folder();
    Start({"a@x", "b@x"}, std::move(planned.Plan));
    ASSERT_TRUE(ReachState(TState::Paused));
    EXPECT_TRUE(FRun->PausedOnFailure());
    FClock.Advance(3600 * 1000);
    EXPECT_EQ(FRun->State(), TState::Paused);
    FRun->Continue();
    ASSERT_TRUE(ReachSent(2));
    EXPECT_EQ(FDeliverer.Sent(), QStringList({"a@x", "a@x"})) << "at once, without a wait";
    ASSERT_TRUE(ReachState(TState::Waiting));
    FClock.Advance(3000);
    ASSERT_TRUE(ReachEnd());
    EXPECT_EQ(FDeliverer.Sent(), QStringList({"a@x", "a@x", "b@x"}));
    EXPECT_EQ(FLog.mid(0, 4),
              QStringList({"a@x failed. " + refused, "Paused: " + refused, "a@x ok.", "b@x ok."}));
    EXPECT_EQ(FLog.last(), "2 / 2 was sent.");
    EXPECT_EQ(JournalRecords(folder).mid(2, 2),
              QStringList({",,paused," + refused, ",,continued,"}));
}

TEST_F(MailingRunEngineTest, AFatalFailureAtTheLastRecipientEndsTheRun)
{
    FDeliverer.Answer({TDeliveryOutcome::Delivered(), TDeliveryOutcome::Failed("535 no", true)});
    FDelaySeconds = 0;
    Start({"a@x", "b@x"});
    ASSERT_TRUE(ReachEnd());
    EXPECT_EQ(FEnds.back(), TEnd::Completed) << "nothing is left to pause before";
    EXPECT_FALSE(FLog.join(u'\n').contains("Paused:"));
}

// Recipients whose own attachment file is missing fail one by one and the run goes on; five in
// a row (a wrong folder or column, most likely) pause it before the next one. Continue goes on
// with the next recipient after the delay: the failed ones are not tried again.
TEST_F(MailingRunEngineTest, FiveRecipientsInARowWithoutTheirFilePauseTheRun)
{
    const auto missing = [](const char* AName) {
        return TDeliveryOutcome::Failed(QStringLiteral("Attachment not found: /certs/") +
                                        QLatin1String(AName));
    };
    const TDeliveryOutcome ok = TDeliveryOutcome::Delivered();
    const QString paused = "Paused: The attachment files of 5 recipients in a row were not found.";
    const struct {
        const char* Where; // the outcomes of the 7 recipients
        QList<TDeliveryOutcome> Answers;
        int PausedAfter; // deliveries before the pause; 0: none
    } rows[] = {
        {"five in a row from the first",
         {missing("a"), missing("b"), missing("c"), missing("d"), missing("e")},
         5},
        {"a delivery between restarts the count",
         {missing("a"), missing("b"), missing("c"), missing("d"), ok, missing("f"), missing("g")},
         0},
        {"another failure between restarts the count",
         {missing("a"), missing("b"), TDeliveryOutcome::Failed("550 5.1.1 no such user"),
          missing("d"), missing("e"), missing("f"), missing("g")},
         0},
        {"the fifth at the last recipient: nothing is left to pause before",
         {ok, ok, missing("c"), missing("d"), missing("e"), missing("f"), missing("g")},
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        FDeliverer.Reset();
        FDeliverer.Answer(row.Answers);
        FLog.clear();
        QTemporaryDir runs;
        const QStringList list{"a@x", "b@x", "c@x", "d@x", "e@x", "f@x", "g@x"};
        TPlannedRun planned = CvPlanNewRun({{}, {}, {}, list, 3, runs.path()}, FClock);
        const QString folder = planned.Plan.Journal->Folder();
        FDelaySeconds = 3;
        Start(list, std::move(planned.Plan));
        const int until = row.PausedAfter > 0 ? row.PausedAfter : int(list.size());
        for (int sent = 1; sent < until; ++sent) {
            ASSERT_TRUE(ReachState(TState::Waiting));
            FClock.Advance(3000);
        }
        if (row.PausedAfter == 0) {
            ASSERT_TRUE(ReachEnd());
            EXPECT_FALSE(FLog.join(u'\n').contains("Paused:"));
            EXPECT_EQ(FDeliverer.Sent(), list);
            continue;
        }
        ASSERT_TRUE(ReachState(TState::Paused));
        EXPECT_TRUE(FRun->PausedOnFailure());
        EXPECT_EQ(FLog.last(), paused);
        EXPECT_EQ(FLog[row.PausedAfter - 1], "e@x failed. Attachment not found: /certs/e");
        EXPECT_TRUE(JournalRecords(folder).contains(",,paused," + paused.mid(8)));
        FClock.Advance(3600 * 1000);
        EXPECT_EQ(FRun->State(), TState::Paused) << "only Continue ends this pause";
        FRun->Continue();
        ASSERT_TRUE(ReachSent(6)) << "the delay has passed meanwhile";
        ASSERT_TRUE(ReachState(TState::Waiting));
        FClock.Advance(3000);
        ASSERT_TRUE(ReachEnd());
        EXPECT_EQ(FDeliverer.Sent(), list) << "each once: Continue goes on with the next one";
        EXPECT_TRUE(JournalRecords(folder).contains(",,continued,"));
        EXPECT_EQ(FLog.last(), "2 / 7 was sent.");
    }
}

// A connection kept for the next delivery is ended (TDeliverer::EndConnection) whenever the run
// stops going on at once: pause, abort, a fatal failure, its end, and a wait longer than the 60 s
// a server keeps an idle connection; a shorter wait keeps it.
TEST_F(MailingRunEngineTest, TheDelivererEndsItsConnectionWheneverTheRunStopsGoingOnAtOnce)
{
    const struct {
        const char* Why;
        int DelaySeconds;
        QList<TDeliveryOutcome> Answers;
        bool Hold; // the first delivery waits for Release()
        std::function<void()> Act;
        QStringList Calls; // deliveries and "end", in order
    } rows[] = {
        {"a wait of 60 s keeps it",
         60,
         {},
         false,
         [this] {
             ASSERT_TRUE(ReachState(TState::Waiting));
             FClock.Advance(60000);
             ASSERT_TRUE(ReachSent(2));
         },
         {"a@x", "b@x"}},
        {"a wait of 61 s ends it when it begins",
         61,
         {},
         false,
         [this] { ASSERT_TRUE(ReachState(TState::Waiting)); },
         {"a@x", "end"}},
        {"a delay raised past 60 s during the wait ends it",
         3,
         {},
         false,
         [this] {
             ASSERT_TRUE(ReachState(TState::Waiting));
             FDelaySeconds = 120;
             FClock.Advance(200);
         },
         {"a@x", "end"}},
        {"pause while waiting",
         3,
         {},
         false,
         [this] {
             ASSERT_TRUE(ReachState(TState::Waiting));
             FRun->Pause();
         },
         {"a@x", "end"}},
        {"pause asked for during a delivery, once it has reported",
         3,
         {},
         true,
         [this] {
             ASSERT_TRUE(SpinUntil([&] { return FDeliverer.Holding(); }));
             FRun->Pause();
             FDeliverer.Release();
             ASSERT_TRUE(ReachState(TState::Paused));
         },
         {"a@x", "end"}},
        {"abort while waiting",
         3,
         {},
         false,
         [this] {
             ASSERT_TRUE(ReachState(TState::Waiting));
             FRun->Abort();
         },
         {"a@x", "end"}},
        {"abort during a delivery",
         3,
         {},
         true,
         [this] {
             ASSERT_TRUE(SpinUntil([&] { return FDeliverer.Holding(); }));
             FRun->Abort();
             ASSERT_TRUE(ReachEnd());
         },
         {"a@x", "end"}},
        {"a fatal failure pauses the run",
         3,
         {TDeliveryOutcome::Failed("535 no", true)},
         false,
         [this] { ASSERT_TRUE(ReachState(TState::Paused)); },
         {"a@x", "end"}},
        {"the run's end, after deliveries without a wait",
         0,
         {},
         false,
         [this] { ASSERT_TRUE(ReachEnd()); },
         {"a@x", "b@x", "c@x", "end"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        FDeliverer.Reset();
        FDeliverer.Answer(row.Answers);
        if (row.Hold)
            FDeliverer.Hold();
        FDelaySeconds = row.DelaySeconds;
        Start({"a@x", "b@x", "c@x"});
        row.Act();
        const qsizetype expected = row.Calls.size();
        EXPECT_TRUE(SpinUntil([&] { return FDeliverer.Calls().size() >= expected; }));
        EXPECT_EQ(FDeliverer.Calls(), row.Calls);
        // The run and its worker go before the next row, so that no late call reaches it.
        FDeliverer.Release();
        FRun->Abort();
        ASSERT_TRUE(ReachEnd());
        FRun.reset();
    }
}

// A history as the end of the program leaves it: a@x delivered, b@x may have arrived, c@x
// failed; d@x and e@x not reached. The run's route had a password that is not in the folder.
class ResumedRunTest : public TEngineTest {
protected:
    ResumedRunTest()
    {
        FRecorded.UseMapi = false;
        FRecorded.Smtp.Host = "smtp.example.org";
        FRecorded.Smtp.Username = "alice";
        FRecorded.Smtp.Password = "s3cret";
        const auto journal = TRunJournal::Create(
            FRuns.path(), {FMail(), {"Hello"}, FRecorded, FList, 5}, FClock.Now());
        const QList<TDeliveryOutcome> outcomes{TDeliveryOutcome::Delivered(),
                                               TDeliveryOutcome::Unknown("cut after the dot"),
                                               TDeliveryOutcome::Failed("451 4.3.0 busy")};
        for (int i = 0; i < outcomes.size(); ++i) {
            journal->Started(i, FList[i]);
            journal->Outcome(i, FList[i], outcomes[i]);
        }
        FFolder = journal->Folder();
        FClock.Advance(1000);
    }
    static TMailJob FMail()
    {
        TMailJob mail;
        mail.SetValue("subject", "Quarterly news");
        return mail;
    }

    QTemporaryDir FRuns;
    const QStringList FList{"a@x", "b@x", "c@x", "d@x", "e@x"};
    TRouteSettings FRecorded;
    QString FFolder;
};

TEST_F(ResumedRunTest, AResumedRunSendsOnlyToTheRecipientsNotReachedOnItsRecordedRoute)
{
    TPlannedRun planned = CvPlanResumedRun(CvReadRunHistory(FFolder));
    TRouteSettings now = FRecorded; // the Settings tab: the same account, another port
    now.Smtp.Port = 2525;
    FRoute = [&] { return CvRouteWithSecrets(*planned.Route, now); };
    FDelaySeconds = planned.DelaySeconds;
    Start(planned.Recipients, std::move(planned.Plan));
    ASSERT_TRUE(ReachState(TState::Waiting));
    FClock.Advance(4999);
    EXPECT_EQ(FRun->State(), TState::Waiting) << "the recorded delay of 5 s";
    FClock.Advance(1);
    ASSERT_TRUE(ReachEnd());

    EXPECT_EQ(FDeliverer.Sent(), QStringList({"d@x", "e@x"}));
    for (const TRouteSettings& route : FDeliverer.Routes()) {
        EXPECT_EQ(route.Smtp.Port, 587) << "the recorded route";
        EXPECT_EQ(route.Smtp.Password, "s3cret") << "with the password of the same account";
    }
    EXPECT_EQ(FLog, QStringList({"b@x skipped. It may have been delivered before; it is not sent "
                                 "again.",
                                 "d@x ok.", "e@x ok.", "Finished (" + ElapsedTimeText(5000) + ")",
                                 "3 / 5 was sent."}));
    EXPECT_TRUE(CvReadRunHistory(FFolder).Ended);
    EXPECT_EQ(JournalRecords(FFolder)[6], ",,resumed,");
}

TEST_F(ResumedRunTest, RetryFailedSendsToTheFailedRecipientsOnly)
{
    TPlannedRun planned =
        CvPlanRetryFailed(CvReadRunHistory(FFolder), FRecorded, 2, FRuns.path(), FClock);
    Start(planned.Recipients, std::move(planned.Plan));
    ASSERT_TRUE(ReachEnd());
    EXPECT_EQ(FDeliverer.Sent(), QStringList({"c@x"}));
    EXPECT_EQ(FLog.first(),
              "b@x skipped. It may have been delivered before; it is not sent again.");
    EXPECT_EQ(FLog.last(), "1 / 1 was sent.");
}

TEST_F(MailingRunEngineTest, AResumedRunLeavesOutEveryRecipientWhoseOutcomeIsKnown)
{
    TRunPlan plan;
    plan.First = 0;
    plan.Passes = 4;
    plan.Decided = {1, 3};
    plan.DeliveredBefore = 2;
    FDelaySeconds = 0;
    Start({"a@x", "b@x", "c@x", "d@x"}, std::move(plan));
    ASSERT_TRUE(ReachEnd());
    EXPECT_EQ(FDeliverer.Sent(), QStringList({"a@x", "c@x"}));
    EXPECT_EQ(FLog.last(), "4 / 4 was sent.");
}

TEST_F(MailingRunEngineTest, TheJournalRecordsEachDeliveryBeforeAndAfterIt)
{
    QTemporaryDir runs;
    TRunPlan plan;
    plan.Passes = 2;
    plan.Journal =
        TRunJournal::Create(runs.path(), {TMailJob(), {}, {}, {"a@x", "b@x"}}, FClock.Now());
    const QString folder = plan.Journal->Folder();
    FDelaySeconds = 0;
    Start({"a@x", "b@x"}, std::move(plan));
    ASSERT_TRUE(ReachEnd());
    EXPECT_EQ(JournalRecords(folder),
              QStringList({"0,a@x,started,", "0,a@x,delivered,", "1,b@x,started,",
                           "1,b@x,delivered,", ",,ended,completed"}));
    EXPECT_TRUE(CvReadRunHistory(folder).Ended);
}

// A full disk cut the journal inside the quoted name of the second recipient. Resumed, killed
// during a delivery and resumed again, the run must send nobody a second message: the records
// after the cut (the resumed run's outcomes) must still count.
TEST_F(MailingRunEngineTest, AJournalCutInsideAQuotedFieldSendsNobodyASecondMessage)
{
    QTemporaryDir runs;
    const QString name = "\"Name, No. 28\" <r28@x>";
    const QStringList list{"a@x", name, "c@x", "d@x", "e@x"};
    TRunPlan plan;
    plan.Passes = int(list.size());
    plan.Journal =
        TRunJournal::Create(runs.path(), {TMailJob(), {"Hello"}, {}, list}, FClock.Now());
    const QString folder = plan.Journal->Folder();
    const QString journal = QDir(folder).filePath(TRunJournal::FileName);
    plan.Journal->Started(0, "a@x");
    plan.Journal->Outcome(0, "a@x", TDeliveryOutcome::Delivered());
    plan.Journal.reset();
    {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("2026-12-15T09:05:09+01:00,1,\"\"\"Name, No"); // the disk was full
    }
    FDelaySeconds = 0;
    QStringList sent;

    // Resumed; killed while the delivery to d@x is under way, as the journal shows then.
    TPlannedRun first = CvPlanResumedRun(CvReadRunHistory(folder));
    FDeliverer.Answer({TDeliveryOutcome::Delivered()});
    FDeliverer.HoldFrom(1); // c@x goes out, d@x is held
    Start(first.Recipients, std::move(first.Plan));
    ASSERT_TRUE(SpinUntil([&] { return FDeliverer.Holding(); }));
    ASSERT_EQ(FDeliverer.Sent().size(), 2);
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray atTheKill = file.readAll();
    file.close();
    sent << FDeliverer.Sent();
    FRun->Abort();
    ASSERT_TRUE(ReachEnd());
    FRun.reset();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(atTheKill);
    file.close();

    const TRunHistory history = CvReadRunHistory(folder);
    EXPECT_FALSE(history.Ended);
    TPlannedRun second = CvPlanResumedRun(history);
    FDeliverer.Reset();
    Start(second.Recipients, std::move(second.Plan));
    ASSERT_TRUE(ReachEnd());
    sent << FDeliverer.Sent();

    EXPECT_EQ(sent, QStringList({"c@x", "d@x", "e@x"}))
        << "a@x had it, the cut record's recipient may have, d@x was under way at the kill";
    EXPECT_TRUE(CvReadRunHistory(folder).Ended);
}

} // namespace
