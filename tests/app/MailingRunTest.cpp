// The mailing run as the window shows it, against a stand-in deliverer on the run's worker
// thread: log order and reasons, the captions of Start/Abort and Pause/Continue, the progress,
// errors in a box, edits of the list and the delay menu during the wait, and a wait that blocks
// instead of spinning. How the engine waits, pauses, aborts and resumes is tested below the
// window, on its virtual clock (tests/mailing/run).
#include "RunFixture.h"

#include "mailing/run/RunHistory.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

using TMailingRunTest = TRunWindowTest;

void ExpectIdle(Tf_main& W)
{
    EXPECT_FALSE(W.Sending());
    EXPECT_EQ(W.Button1->text(), "Start");
    EXPECT_EQ(W.Label10->text(), "0/0");
    EXPECT_TRUE(W.Button7->isHidden());
}

TEST_F(TMailingRunTest, ThreeRecipientsAreLoggedNewestFirstUnderTheSummary)
{
    Tf_main& W = Prepare({"a@example.org", "b@example.org", "c@example.org"},
                         {TDeliveryOutcome::Delivered(),
                          TDeliveryOutcome::Failed("550 5.1.1 <b@example.org>: no such user"),
                          TDeliveryOutcome::Delivered()});
    W.Edit1->setText("sender@example.org");
    W.Edit2->setText("Subject = with equals");
    W.Memo1->setPlainText("line one\nline two\n");
    W.AttachmentList().Assign({"/tmp/one.pdf", "/tmp/two.pdf"});
    W.Button1->click();
    EXPECT_TRUE(W.Sending());
    EXPECT_EQ(W.Button1->text(), "Abort");
    EXPECT_FALSE(W.Button7->isHidden());
    EXPECT_EQ(W.Button7->text(), "Pause");
    RunUntilIdle(W);

    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(
        calls[0].MailLines,
        QStringList({"sender=sender@example.org", "subject=Subject = with equals",
                     "attachment0=/tmp/one.pdf", "attachment1=/tmp/two.pdf", "to=a@example.org"}));
    EXPECT_EQ(calls[2].MailLines.last(), "to=c@example.org") << "one line, replaced per recipient";
    EXPECT_EQ(calls[0].Body, QStringList({"line one", "line two"}));
    // The position counts from 0.
    EXPECT_EQ(calls[0].Label10, "0/3");
    EXPECT_EQ(calls[2].Label10, "2/3");

    const QStringList Lines = Log(W);
    ASSERT_EQ(Lines.size(), 5);
    EXPECT_TRUE(LogLineIs(Lines[0], "2 / 3 was sent."));
    EXPECT_TRUE(Lines[1].contains("> Finished (")) << Lines[1].toStdString();
    EXPECT_TRUE(LogLineIs(Lines[2], "c@example.org ok."));
    EXPECT_TRUE(
        LogLineIs(Lines[3], "b@example.org failed. 550 5.1.1 <b@example.org>: no such user"))
        << "a failure says why";
    EXPECT_TRUE(LogLineIs(Lines[4], "a@example.org ok."));
    EXPECT_EQ(W.ProgressBar1->value(), W.ProgressBar1->maximum());
    ExpectIdle(W);
}

TEST_F(TMailingRunTest, EmptyFieldsLeaveTheirNamesOutOfTheMailJob)
{
    Tf_main& W = Prepare({"a@x"});
    // An empty attachment entry (possible from the settings file) ends the attachments.
    W.AttachmentList().Assign({"/tmp/a", "", "/tmp/c"});
    Start(W);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].MailLines, QStringList({"sender=sender@example.org", "attachment0=/tmp/a",
                                               "attachment2=/tmp/c", "to=a@x"}));
    TMailJob Job;
    for (const QString& Line : calls[0].MailLines) {
        const qsizetype Equals = Line.indexOf('=');
        Job.SetValue(Line.left(Equals), Line.mid(Equals + 1));
    }
    EXPECT_EQ(Job.Attachments(), QStringList({"/tmp/a"}));
    EXPECT_TRUE(LogLineIs(Log(W)[0], "1 / 1 was sent."));
    EXPECT_TRUE(LogLineIs(Log(W)[2], "a@x ok."));
}

// A list with fields: each delivery gets its recipient's own subject and body, the question
// before the run counts the recipients for whom a field the message uses is empty, and a
// placeholder that no column fills refuses the start with the mail merge's reason.
TEST_F(TMailingRunTest, APersonalMessageIsFilledPerRecipientAndCheckedBeforeTheRun)
{
    Tf_main& W = Prepare({});
    W.RecipientList().AssignTable({"Email", "Name", "Company"}, {"a@x", "b@x", "c@x"},
                                  {{"a@x", "Ann", ""}, {"b@x", "Bob", "Initech"}, {"c@x", "", ""}});
    W.Edit2->setText("Hello {{Name}}");
    W.Memo1->setPlainText("From {{Company}}");
    Start(W);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].MailLines.contains("subject=Hello Ann"));
    EXPECT_TRUE(calls[1].MailLines.contains("subject=Hello Bob"));
    EXPECT_EQ(calls[1].Body, QStringList({"From Initech"}));
    ASSERT_EQ(FUI.Choices().size(), 1);
    EXPECT_TRUE(FUI.Choices()[0].contains(
        "\nWarning: 2 recipients have an empty field the message uses (Company, Name).\n"))
        << FUI.Choices()[0].toStdString();

    FUI.ClearAsked();
    W.Edit2->setText("Hello {{Title}}");
    Start(W);
    EXPECT_EQ(CallCount(), 3) << "nothing more was sent";
    EXPECT_EQ(FUI.Messages(),
              QStringList({"The subject uses the field \"{{Title}}\", but the recipient list "
                           "has no column \"Title\" (its columns: Email, Name, Company)."}));
    EXPECT_EQ(FUI.Asked()[0].What, "error");
}

TEST_F(TMailingRunTest, StartWithoutRecipientsShowsAnError)
{
    Tf_main& W = Prepare({});
    Start(W);
    EXPECT_EQ(CallCount(), 0);
    EXPECT_EQ(FUI.Messages(), QStringList({"No recipients listed."}));
    EXPECT_EQ(FUI.Asked()[0].What, "error");
    EXPECT_EQ(W.ListBox3->count(), 0);
}

TEST_F(TMailingRunTest, StartRefusesASenderThatIsNotOneValidAddress)
{
    // An empty sender would go out as the null sender (MAIL FROM:<>), which receivers take for
    // a bounce; a name alone has no address.
    for (const char* sender :
         {"", "Alice Example", "Alice Example <alice@example.org", "a@x> BODY=8BITMIME",
          "alice@example.org, bob@example.org", "no address"}) {
        SCOPED_TRACE(sender);
        FUI.ClearAsked();
        Tf_main& W = Prepare({"a@x"});
        W.Edit1->setText(QString::fromLatin1(sender));
        Start(W);
        EXPECT_EQ(CallCount(), 0);
        EXPECT_EQ(FUI.Messages(), QStringList({"The sender is not a valid e-mail address."}));
        EXPECT_EQ(W.ListBox3->count(), 0);
    }
    Tf_main& W = Prepare({"a@x"});
    W.Edit1->setText("Alice Example <alice@example.org>");
    Start(W);
    EXPECT_EQ(CallCount(), 1) << "a name with the address is a valid sender";
}

// The button says what a click does next; the run goes on after Continue.
TEST_F(TMailingRunTest, PauseAndContinueShowOnTheButton)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    QStringList Captions;
    FUI.OnPump = [&] {
        if (Captions.isEmpty() && W.Run().State() == TMailingRun::TState::Waiting) {
            W.Button7->click();
            Captions << W.Button7->text() +
                            ((W.Run().Paused() || W.Run().PauseRequested()) ? " (paused)" : "");
            W.Button7->click();
            Captions << W.Button7->text() +
                            ((W.Run().Paused() || W.Run().PauseRequested()) ? " (paused)" : "");
        }
    };
    Start(W);
    EXPECT_EQ(Captions, QStringList({"Continue (paused)", "Pause"}));
    EXPECT_EQ(CallCount(), 3);
    EXPECT_TRUE(LogLineIs(Log(W)[0], "3 / 3 was sent."));
}

TEST_F(TMailingRunTest, AbortDuringTheWaitEndsTheRunWithClosingLines)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    FUI.OnPump = [&] {
        if (W.Run().State() == TMailingRun::TState::Waiting)
            W.Button1->click(); // reads "Abort" during the run
    };
    Start(W);
    EXPECT_EQ(CallCount(), 1);
    const QStringList Lines = Log(W);
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_TRUE(LogLineIs(Lines[0], "1 / 3 was sent."));
    EXPECT_TRUE(Lines[1].contains("> Finished ("));
    EXPECT_TRUE(LogLineIs(Lines[2], "a@x ok."));
    EXPECT_EQ(W.ProgressBar1->value(), 0) << "the position reached, not full";
    ExpectIdle(W);
}

// The second click of a double click on "Abort" lands on "Start" once the run has ended: it
// must not send the whole mailing again.
TEST_F(TMailingRunTest, ADoubleClickOnAbortNeverStartsTheRunAgain)
{
    Tf_main& W = Prepare({"a@x", "b@x"});
    FUI.OnPump = [&] {
        if (W.Run().State() == TMailingRun::TState::Waiting) {
            W.Button1->click();
            W.Button1->click();
        }
    };
    Start(W);
    EXPECT_EQ(CallCount(), 1);
    EXPECT_FALSE(W.Sending());
}

TEST_F(TMailingRunTest, DeliveryErrorEndsTheRunWithTheErrorBox)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    OnDelivery = [](int ACount) -> TDeliveryOutcome {
        if (ACount == 2)
            throw ECvException(QStringLiteral("'abc' is not a valid integer value"));
        return TDeliveryOutcome::Delivered();
    };
    Start(W);
    EXPECT_EQ(FUI.Messages(), QStringList({"'abc' is not a valid integer value"}));
    EXPECT_EQ(FUI.Asked()[1].What, "error");
    const QStringList Lines = Log(W);
    ASSERT_EQ(Lines.size(), 1) << "no line for the failed recipient, no closing lines";
    EXPECT_TRUE(LogLineIs(Lines[0], "a@x ok."));
    ExpectIdle(W);
}

// The run goes over the list as it was at its start: an Add (which switches sorting on) changes
// nothing in it, a Delete of an entry whose turn has not come skips that entry.
TEST_F(TMailingRunTest, TheRunDeliversToTheListItStartedWith)
{
    Tf_main& W = Prepare({"dave@x", "carol@x", "bob@x", "amy@x"});
    int Step = 0;
    FUI.OnPump = [&] {
        if (W.Run().State() != TMailingRun::TState::Waiting)
            return;
        if (Step == 0 && CallCount() == 1) {
            ++Step;
            W.Edit3->setText("zed@x");
            W.Button3->click(); // Add: the list is sorted now
        } else if (Step == 1 && CallCount() == 2) {
            ++Step;
            W.Edit3->setText("amy@x");
            W.Button2->click(); // Delete
        }
    };
    Start(W);
    QStringList To;
    for (const TDeliveryCall& Call : Calls())
        To << Call.MailLines.last();
    EXPECT_EQ(To, QStringList({"to=dave@x", "to=carol@x", "to=bob@x"}));
    EXPECT_EQ(Calls()[2].Label10, "2/4") << "the run's own entries";
    const QStringList Lines = Log(W);
    EXPECT_TRUE(LogLineIs(Lines[0], "3 / 4 was sent."));
    EXPECT_TRUE(LogLineIs(Lines[2], "amy@x skipped. Removed from the list during the run."));
    EXPECT_TRUE(FUI.Messages().isEmpty()) << FUI.Messages().join('|').toStdString();
}

// One message per address: the display name and letter case do not make another recipient;
// an entry that is no address is skipped as well.
TEST_F(TMailingRunTest, EachAddressGetsOneMessageInARun)
{
    Tf_main& W = Prepare({"Ann <ann@example.org>", "ann@example.org", "not an address",
                          "ANN@EXAMPLE.ORG", "bob@example.org"});
    Start(W);
    QStringList To;
    for (const TDeliveryCall& Call : Calls())
        To << Call.MailLines.last();
    EXPECT_EQ(To, QStringList({"to=Ann <ann@example.org>", "to=bob@example.org"}));
    const QStringList Lines = Log(W);
    EXPECT_TRUE(LogLineIs(Lines[0], "2 / 5 was sent."));
    EXPECT_TRUE(LogLineIs(Lines[3],
                          "ANN@EXAMPLE.ORG skipped. Already sent to ann@example.org in this run."));
    EXPECT_TRUE(LogLineIs(Lines[4], "not an address skipped. Not an e-mail address."));
    EXPECT_TRUE(LogLineIs(Lines[5],
                          "ann@example.org skipped. Already sent to ann@example.org in this run."));
}

TEST_F(TMailingRunTest, DelayChosenDuringTheWaitAppliesToIt)
{
    Tf_main& W = Prepare({"a@x", "b@x"});
    Action("N1h1")->trigger();
    EXPECT_EQ(W.Session().DelaySeconds(), 3600);
    FUI.OnPump = [&] {
        if (W.Run().State() == TMailingRun::TState::Waiting && W.Session().DelaySeconds() == 3600)
            Action("N1s1")->trigger();
    };
    Start(W);
    EXPECT_EQ(CallCount(), 2);
    EXPECT_EQ(W.Session().DelaySeconds(), 1);
}

TEST_F(TMailingRunTest, TheWaitBlocksInsteadOfSpinning)
{
    Tf_main& W = Prepare({"a@x", "b@x"});
    W.Button1->click();
    RunUntilIdle(W, 1000);
    ASSERT_EQ(CallCount(), 2);
    // A one-second wait that looked at the clock in a busy loop would wake thousands of times.
    EXPECT_LT(FUI.PumpCount(), 50);
}

// Closing the window stops a run at once, even while paused; the run stays resumable.
TEST_F(TMailingRunTest, ClosingTheWindowEndsTheRunEvenWhilePaused)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    W.show();
    FUI.OnPump = [&] {
        // Closing sets Terminated, so the test for it keeps later pumps from clicking Pause and
        // closing the window again.
        if (W.Run().State() == TMailingRun::TState::Waiting && !FUI.Terminated()) {
            W.Button7->click();
            W.close();
        }
    };
    Start(W);
    EXPECT_TRUE(FUI.Terminated());
    EXPECT_EQ(CallCount(), 1);
    EXPECT_TRUE(LogLineIs(Log(W)[0], "1 / 3 was sent."));
    ExpectIdle(W);
    const TRunHistory History = CvReadRunHistory(W.ShownRunFolder());
    // The window's log has its closing lines, but the history on disk must not be marked as ended,
    // or the run could not be resumed. The first undecided recipient is b@x at index 1, as a@x at
    // index 0 was sent.
    EXPECT_FALSE(History.Ended);
    EXPECT_EQ(History.FirstUndecided(), 1);
}

// Closing during a run asks first; No keeps the run going. Once the program is being ended (a
// signal) nothing is asked.
TEST_F(TMailingRunTest, ClosingDuringARunAsksFirst)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    W.show();
    bool Closed = false;
    FUI.OnPump = [&] {
        if (W.Run().State() == TMailingRun::TState::Waiting && CallCount() == 1 && !Closed) {
            Closed = true;
            FUI.ChoiceAnswers = {1}; // No
            W.close();
        }
    };
    Start(W);
    EXPECT_EQ(FUI.Choices().last(), "A mailing run is under way. Stop it and quit? It can be "
                                    "resumed at the next start.");
    EXPECT_EQ(CallCount(), 3) << "the run went on";
    EXPECT_TRUE(W.isVisible());

    FUI.ClearAsked();
    FUI.OnPump = [&] {
        if (W.Run().State() == TMailingRun::TState::Waiting && !FUI.Terminated()) {
            FUI.Terminate();
            W.close();
        }
    };
    Start(W);
    EXPECT_EQ(FUI.Choices().size(), 1) << "only the question before the run";
    EXPECT_FALSE(W.isVisible());
}

TEST_F(TMailingRunTest, WithoutAWorkingRouteEveryDeliveryFails)
{
    Tf_main& W = Restart();
    W.Edit1->setText("sender@example.org");
    W.RecipientList().Assign({"a@x"});
    W.Button1->click();
    RunUntilIdle(W);
    EXPECT_TRUE(W.ListBox3->item(2)->text().contains("> a@x failed."));
    EXPECT_TRUE(LogLineIs(W.ListBox3->item(0)->text(), "0 / 1 was sent."));
}

} // namespace
