// "Start At..." in the Start button's menu: the date-time question, the question before the run
// saying when it starts, the wait shown on the Send tab, Abort in that wait, and the schedule
// kept (or dropped) when an interrupted run is resumed at the next start.
#include "RunFixture.h"

#include "mailing/run/RunHistory.h"
#include "mailing/run/RunJournal.h"
#include "mailing/run/RunRecord.h"
#include "mailing/text/DateTimeText.h"

#include <QAction>
#include <QDir>

namespace {

// ASeconds from now, to the second: the record keeps start times to the second.
QDateTime FromNow(qint64 ASeconds)
{
    const QDateTime Now = QDateTime::currentDateTime();
    return Now.addSecs(ASeconds).addMSecs(-Now.time().msec());
}

class TStartAtTest : public TRunWindowTest {
protected:
    // "Start At..." answered with AAt (none: the question cancelled).
    void StartAt(std::optional<QDateTime> AAt)
    {
        FUI.DateTimeAnswers = {AAt};
        Action("StartAt1")->trigger();
    }
    // Closes the window during the run's wait, as the end of the program does.
    void Interrupt(Tf_main& W)
    {
        FUI.Terminate(); // as a signal or a log-out ends it: nothing is asked
        W.close();
        RunUntilIdle(W);
    }
    static QString Starting(const QDateTime& AAt)
    {
        return "Starting at " + LogTimeStamp(AAt) + ".";
    }
};

// Cancelled, the date-time question starts nothing and asks nothing more; it offers the next
// full hour, and nothing before now.
TEST_F(TStartAtTest, TheDateTimeQuestionCancelledStartsNothing)
{
    Tf_main& W = Prepare({"a@x"});
    const QDateTime Before = QDateTime::currentDateTime();
    StartAt(std::nullopt);
    ASSERT_EQ(FUI.Asked().size(), 1u);
    const TCvAsked& Asked = FUI.Asked()[0];
    EXPECT_EQ(Asked.What, "datetime");
    const QDateTime Offered = QDateTime::fromString(Asked.Default, Qt::ISODate);
    EXPECT_EQ(Offered.time().minute(), 0) << Asked.Default.toStdString();
    EXPECT_GT(Offered, Before);
    EXPECT_LE(Offered, Before.addSecs(3600));
    EXPECT_GE(Asked.Earliest, Before.addSecs(-1)) << "never in the past";
    EXPECT_FALSE(W.Sending());
    EXPECT_EQ(CallCount(), 0);
    EXPECT_TRUE(QDir(CvDefaultRunsFolder()).isEmpty()) << "no run recorded";
}

// An hour ahead: the question says when, the Send tab and the log say it, the record keeps it,
// and Abort during the wait ends the run with nothing sent.
TEST_F(TStartAtTest, AbortDuringTheWaitSendsNothing)
{
    Tf_main& W = Prepare({"a@x", "b@x"});
    const QDateTime At = FromNow(3600);
    StartAt(At);
    ASSERT_FALSE(FUI.Choices().isEmpty());
    EXPECT_TRUE(FUI.Choices().last().endsWith("Start the mailing run at " + LogTimeStamp(At) + "?"))
        << FUI.Choices().last().toStdString();
    ASSERT_TRUE(W.Sending());
    FUI.WaitForEvents(50);
    EXPECT_EQ(W.Run().State(), TMailingRun::TState::Waiting);
    EXPECT_FALSE(W.LabelWaiting->isHidden());
    EXPECT_EQ(W.LabelWaiting->text(), Starting(At));
    EXPECT_TRUE(LogLineIs(Log(W).last(), Starting(At)));
    const QString Folder = W.ShownRunFolder();
    EXPECT_EQ(CvReadRunRecord(Folder).StartAt, At) << "kept with the run";

    W.Button1->click(); // Abort
    RunUntilIdle(W);
    EXPECT_EQ(CallCount(), 0);
    EXPECT_TRUE(W.LabelWaiting->isHidden());
    const TRunHistory History = CvReadRunHistory(Folder);
    EXPECT_TRUE(History.Ended) << "aborted, not offered again";
    EXPECT_EQ(History.DecidedCount(), 0);
}

// The one end-to-end look at real time: a start two seconds ahead sends nothing before it and
// starts by itself at it (the engine's own tests take a minute on its virtual clock).
TEST_F(TStartAtTest, TheRunStartsByItselfAtTheTime)
{
    Tf_main& W = Prepare({"a@x", "b@x"});
    QDateTime FirstDelivery;
    OnDelivery = [&](int ACount) {
        if (ACount == 1)
            FirstDelivery = QDateTime::currentDateTime(); // read once the run has ended
        return TDeliveryOutcome::Delivered();
    };
    const QDateTime At = FromNow(2);
    StartAt(At);
    RunUntilIdle(W);
    EXPECT_EQ(CallCount(), 2);
    EXPECT_GE(FirstDelivery, At);
    EXPECT_TRUE(LogLineIs(Log(W).last(), Starting(At)));
    EXPECT_TRUE(LogLineIs(Log(W).first(), "2 / 2 was sent."));
    EXPECT_TRUE(W.LabelWaiting->isHidden());
}

// A run interrupted while it waited for its start is offered at the next start: kept, it waits
// again for the same time; started now, it sends at once and drops the schedule; a start time
// that passed while the program was closed is no schedule: the plain question, and at once.
TEST_F(TStartAtTest, AnInterruptedScheduledRunIsResumedKeepingTheScheduleOrNot)
{
    const QStringList KeepOrNot = {"Keep the Schedule", "Start Now", "No"};
    const struct {
        const char* Case;
        int AheadSeconds; // of the recorded start time when the window starts again
        QStringList Buttons;
        int Choice;
        bool Waits;
    } Rows[] = {
        {"the schedule kept", 3600, KeepOrNot, 0, true},
        {"started now", 3600, KeepOrNot, 1, false},
        {"passed while closed", -60, {"Yes", "No"}, 0, false},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Case);
        const int CallsBefore = CallCount();
        Tf_main& W = Prepare({"a@x", "b@x"});
        StartAt(FromNow(3600));
        ASSERT_TRUE(W.Sending());
        const QString Folder = W.ShownRunFolder();
        Interrupt(W);
        const QDateTime At = FromNow(Row.AheadSeconds);
        CvRecordStartAt(Folder, At);

        FUI.ClearAsked();
        FUI.ChoiceAnswers = {Row.Choice};
        Tf_main& Again = RestartWithStandIn();
        FUI.WaitForEvents(10); // the question comes from the event loop, once the window shows
        ASSERT_EQ(FUI.Asked().size(), 1u);
        EXPECT_EQ(FUI.Asked()[0].Buttons, Row.Buttons);
        EXPECT_EQ(FUI.Asked()[0].Text.contains("It is scheduled to start at " + LogTimeStamp(At)),
                  Row.AheadSeconds > 0);
        if (Row.Waits) {
            ASSERT_TRUE(Again.Sending());
            EXPECT_EQ(Again.LabelWaiting->text(), Starting(At));
            EXPECT_EQ(CvReadRunRecord(Folder).StartAt, At);
            Again.Button1->click(); // Abort
        }
        RunUntilIdle(Again);
        EXPECT_EQ(CallCount() - CallsBefore, Row.Waits ? 0 : 2);
        if (Row.Choice == 1) {
            EXPECT_FALSE(CvReadRunRecord(Folder).StartAt.isValid()) << "the schedule dropped";
        }
        EXPECT_TRUE(CvReadRunHistory(Folder).Ended);
    }
}

} // namespace
