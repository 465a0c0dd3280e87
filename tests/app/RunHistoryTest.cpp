// What the window offers after a run: resuming one that was interrupted, Retry Failed over the
// recipients the last run did not reach, and the log saved as the run's journal.
#include "RunFixture.h"

#include "mailing/run/RunHistory.h"
#include "mailing/run/RunJournal.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleHints>

namespace {

class TRunHistoryTest : public TRunWindowTest {
protected:
    // Closes the window while the run waits after its ADelivered-th delivery, as the end of the
    // program does (a kill leaves the journal the same way, less the outcome in flight).
    void InterruptAfter(Tf_main& W, int ADelivered)
    {
        FUI.OnPump = [&, ADelivered] {
            if (W.Run().State() == TMailingRun::TState::Waiting && CallCount() == ADelivered) {
                FUI.Terminate(); // as a signal or a log-out ends it: nothing is asked
                W.close();
            }
        };
        W.Button1->click();
        RunUntilIdle(W);
        FUI.OnPump = nullptr;
    }
    // Starts a run and aborts it in the wait after its ADelivered-th delivery.
    void AbortAfter(Tf_main& W, int ADelivered)
    {
        FUI.OnPump = [&, ADelivered] {
            if (W.Run().State() == TMailingRun::TState::Waiting && CallCount() == ADelivered)
                W.Button1->click(); // Abort
        };
        Start(W);
        FUI.OnPump = nullptr;
    }
    // Past the moment in which a click after Abort is taken for the second of a double click.
    void WaitPastDoubleClick()
    {
        QElapsedTimer Since;
        Since.start();
        while (Since.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50)
            FUI.WaitForEvents(20);
    }
    // Handles events until AWidget's visibility is AVisible (the buttons follow edits a moment
    // later); whether it got there.
    bool WaitForVisible(QWidget* AWidget, bool AVisible)
    {
        QElapsedTimer Since;
        Since.start();
        while (AWidget->isHidden() == AVisible && Since.elapsed() < 5000)
            FUI.WaitForEvents(20);
        return AWidget->isHidden() != AVisible;
    }
};

QStringList Recipients(const std::vector<TDeliveryCall>& ACalls)
{
    // The last mail line is a key, an equals sign and the address. Taking everything from the
    // first equals sign on keeps an address whole that contains another one.
    QStringList to;
    for (const TDeliveryCall& call : ACalls)
        to << call.MailLines.last().section(u'=', 1);
    return to;
}

TEST_F(TRunHistoryTest, AnInterruptedRunIsResumedWhereItStopped)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x", "d@x", "e@x"},
                         {TDeliveryOutcome::Delivered(), TDeliveryOutcome::Delivered(),
                          TDeliveryOutcome::Unknown("The connection broke after the message was "
                                                    "sent: Connection reset by peer")});
    W.Edit2->setText("Quarterly news");
    InterruptAfter(W, 3);
    ASSERT_EQ(CallCount(), 3);

    Tf_main& Again = RestartWithStandIn();
    Again.Edit2->setText("Another subject typed since");
    FUI.WaitForEvents(10); // the question comes from the event loop, once the window shows
    RunUntilIdle(Again);

    // The first window asked before its run; the second asks the resume question only.
    ASSERT_EQ(FUI.Choices().size(), 2);
    EXPECT_TRUE(FUI.Choices()[1].startsWith("2 recipients will get the message"))
        << FUI.Choices()[1].toStdString();
    EXPECT_TRUE(FUI.Choices()[1].contains("The mailing run \"Quarterly news\" started "));
    EXPECT_TRUE(FUI.Choices()[1].endsWith("was interrupted after 3 of 5 recipients. Resume it?"));
    const auto calls = Calls();
    EXPECT_EQ(Recipients(calls), QStringList({"a@x", "b@x", "c@x", "d@x", "e@x"}).mid(0, 3) +
                                     QStringList({"d@x", "e@x"}))
        << "c@x may have got it: it is not sent again";
    EXPECT_TRUE(calls.back().MailLines.contains("subject=Quarterly news")) << "the run's own job";
    const QStringList Lines = Log(Again);
    EXPECT_TRUE(LogLineIs(Lines.last(),
                          "c@x skipped. It may have been delivered before; it is not sent again."));
    EXPECT_TRUE(LogLineIs(Lines[0], "4 / 5 was sent."));
    EXPECT_TRUE(CvReadRunHistory(Again.ShownRunFolder()).Ended);
}

TEST_F(TRunHistoryTest, DecliningToResumeEndsTheRunForGood)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    InterruptAfter(W, 1);
    const QString Folder = W.ShownRunFolder();

    FUI.ClearAsked();
    FUI.ChoiceAnswers = {1}; // No
    Tf_main& Declined = RestartWithStandIn();
    FUI.WaitForEvents(10);
    EXPECT_EQ(FUI.Choices().size(), 1);
    EXPECT_EQ(CallCount(), 1);
    EXPECT_TRUE(CvReadRunHistory(Folder).Ended);
    EXPECT_FALSE(Declined.ButtonSendRest->isHidden()) << "the rest can still be reached";

    FUI.ClearAsked();
    Tf_main& Again = RestartWithStandIn();
    FUI.WaitForEvents(10);
    EXPECT_TRUE(FUI.Asked().empty()) << "asked once only";
    Again.ButtonSendRest->click();
    RunUntilIdle(Again);
    EXPECT_EQ(Recipients(Calls()), QStringList({"a@x", "b@x", "c@x"}));
    EXPECT_TRUE(Again.ButtonSendRest->isHidden());
}

// A blank job.ini would resume with a null sender and an empty subject and body for everyone
// left: the run is told, once, and not offered.
TEST_F(TRunHistoryTest, AnInterruptedRunWithABlankJobIsToldAndNotOffered)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    InterruptAfter(W, 1);
    const QString Folder = W.ShownRunFolder();
    QFile Job(QDir(Folder).filePath("job.ini"));
    ASSERT_TRUE(Job.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Job.close();

    FUI.YesNoAnswers = {true};
    Tf_main& Again = RestartWithStandIn();
    FUI.WaitForEvents(10);
    RunUntilIdle(Again);
    EXPECT_EQ(CallCount(), 1) << "nothing resumed";
    ASSERT_EQ(FUI.Messages().size(), 1);
    EXPECT_TRUE(FUI.Messages()[0].startsWith("The interrupted run of "));
    EXPECT_TRUE(FUI.Messages()[0].endsWith(" cannot be resumed: job.ini is empty."));
    for (const TCvAsked& Asked : FUI.Asked())
        EXPECT_NE(Asked.What, "confirmation") << Asked.Text.toStdString();

    FUI.ClearAsked();
    RestartWithStandIn();
    FUI.WaitForEvents(10);
    EXPECT_TRUE(FUI.Asked().empty()) << "told once only";
}

TEST_F(TRunHistoryTest, RetryFailedSendsOnlyToTheRecipientsThatFailed)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x", "d@x"},
                         {TDeliveryOutcome::Delivered(), TDeliveryOutcome::Failed("451 4.3.0 busy"),
                          TDeliveryOutcome::Unknown("gone after the final dot"),
                          TDeliveryOutcome::Failed("550 5.1.1 no such user")});
    EXPECT_TRUE(W.ButtonRetryFailed->isHidden()) << "nothing to retry yet";
    W.Button1->click();
    RunUntilIdle(W);
    EXPECT_FALSE(W.ButtonRetryFailed->isHidden());

    W.ButtonRetryFailed->click();
    RunUntilIdle(W);

    // The 550 5.1.1 is a refusal for good; the 451 can pass.
    EXPECT_EQ(Recipients(Calls()).mid(4), QStringList({"b@x"}));
    EXPECT_TRUE(FUI.Choices().last().contains("1 recipient is left out: refused for good"));
    EXPECT_TRUE(FUI.Choices().last().contains("1 recipient may have been delivered before"));
    EXPECT_EQ(FUI.Asked().back().Buttons.size(), 3) << "with the explicit choice";
    const QStringList Lines = Log(W);
    EXPECT_TRUE(LogLineIs(Lines.last(),
                          "c@x skipped. It may have been delivered before; it is not sent again."));
    EXPECT_TRUE(LogLineIs(Lines[0], "1 / 1 was sent."));
    EXPECT_TRUE(W.ButtonRetryFailed->isHidden()) << "the retry reached everyone it tried";
}

// Abort after 3 of 10: Start offers the rest, which reaches the 7 others; each of the 10 gets
// the message exactly once.
TEST_F(TRunHistoryTest, StartAfterAnAbortOffersToSendToTheRest)
{
    QStringList List;
    for (int I = 0; I < 10; ++I)
        List << QStringLiteral("r%1@x").arg(I);
    Tf_main& W = Prepare(List);
    W.Edit2->setText("News");
    AbortAfter(W, 3);
    ASSERT_EQ(CallCount(), 3);
    EXPECT_FALSE(W.ButtonSendRest->isHidden());

    FUI.ClearAsked();
    WaitPastDoubleClick();
    Start(W); // the first button: Send to the Rest
    ASSERT_EQ(FUI.Asked().size(), 1u);
    EXPECT_EQ(FUI.Asked()[0].Buttons, QStringList({"Send to the Rest", "Send to All", "Cancel"}));
    EXPECT_EQ(Recipients(Calls()), List);
    EXPECT_TRUE(W.ButtonSendRest->isHidden());
}

QStringList Subjects(const std::vector<TDeliveryCall>& ACalls)
{
    QStringList subjects;
    for (const TDeliveryCall& call : ACalls)
        subjects << call.MailLines.filter(QRegularExpression("^subject=")).value(0).mid(8);
    return subjects;
}

// A newer run of another message (a test mailing, the tool's run) hides neither Retry Failed nor
// Send to the Rest of the message composed now; with that other message composed, they follow
// its own newest run.
TEST_F(TRunHistoryTest, FollowUpsGoOverTheNewestRunOfTheComposedMessage)
{
    Tf_main& W =
        Prepare({"a@x", "b@x", "c@x", "d@x"}, {TDeliveryOutcome::Failed("451 4.3.0 busy")});
    W.Edit2->setText("News");
    AbortAfter(W, 2);
    ASSERT_EQ(CallCount(), 2);
    EXPECT_FALSE(W.ButtonSendRest->isHidden());

    W.Edit2->setText("Test mailing");
    W.RecipientList().Assign({"me@x"});
    WaitPastDoubleClick();
    Start(W); // "Start the mailing run?" Yes: a newer run, of another message, complete
    ASSERT_EQ(Subjects(Calls()), QStringList({"News", "News", "Test mailing"}));
    EXPECT_TRUE(WaitForVisible(W.ButtonSendRest, false)) << "the test mailing reached everyone";
    EXPECT_TRUE(WaitForVisible(W.ButtonRetryFailed, false));

    W.Edit2->setText("News");
    EXPECT_TRUE(WaitForVisible(W.ButtonSendRest, true));
    EXPECT_TRUE(WaitForVisible(W.ButtonRetryFailed, true));
    W.ButtonSendRest->click();
    RunUntilIdle(W);
    EXPECT_EQ(Recipients(Calls()).mid(3), QStringList({"c@x", "d@x"}))
        << "the rest of the News run";
    EXPECT_EQ(Subjects(Calls()).mid(3), QStringList({"News", "News"}));
}

TEST_F(TRunHistoryTest, SaveLogAsWritesTheShownRunsJournal)
{
    // The comma and the quotes in the reason force the journal to quote the field and double the
    // inner quotes. b@x has no prepared answer and is delivered, which leaves its reason empty.
    Tf_main& W = Prepare({"a@x", "b@x"}, {TDeliveryOutcome::Failed("550 5.1.1 no, \"such\" user")});
    EXPECT_FALSE(Action("SaveLogAs1")->isEnabled()) << "no run shown yet";
    W.Button1->click();
    RunUntilIdle(W);
    FUI.FileAnswers = {TempPath("log.csv")};
    Action("SaveLogAs1")->trigger();

    EXPECT_EQ(FUI.Asked().back().What, "save");
    const QByteArray Saved = ReadFile("log.csv");
    // The saved file must equal the journal byte for byte; the checks after it look at the
    // journal's format, where the index counts from 0.
    EXPECT_EQ(Saved, ReadFile(QDir(W.ShownRunFolder()).filePath(TRunJournal::FileName)));
    EXPECT_TRUE(Saved.startsWith("time,index,recipient,outcome,reason\r\n"));
    EXPECT_TRUE(Saved.contains(",0,a@x,failed,\"550 5.1.1 no, \"\"such\"\" user\"\r\n"));
    EXPECT_TRUE(Saved.contains(",1,b@x,delivered,\r\n"));
}

} // namespace
