// The mailing run against a recording delivery: log order, pause, continue, abort, errors,
// edits during the wait, and a wait that blocks instead of spinning.
#include "WindowFixture.h"

#include "platform/CvException.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

struct TDeliveryCall {
    QStringList MailLines;
    QStringList Body;
    QString Label10;
    bool Paused;
};

class TMailingRunTest : public TWindowTest {
protected:
    // A window with the given recipients, the 1 s delay, and a delivery that records its calls
    // and answers from AAnswers (true when it runs out).
    Tf_main& Prepare(const QStringList& ARecipients, QList<bool> AAnswers = {})
    {
        Tf_main& W = Restart();
        W.RecipientList().Assign(ARecipients);
        Action("N1s1")->trigger();
        W.SetDelivery([this, &W, AAnswers](WId, const TMailJob& AMail, const QStringList& ABody) {
            FCalls.push_back({AMail.Lines(), ABody, W.Label10->text(), W.pauseSending});
            if (OnDelivery)
                OnDelivery(static_cast<int>(FCalls.size()));
            const qsizetype I = static_cast<qsizetype>(FCalls.size()) - 1;
            return I < AAnswers.size() ? AAnswers[I] : true;
        });
        return W;
    }

    QStringList Log() const
    {
        QStringList Lines;
        for (int I = 0; I < FWindowLog->count(); ++I)
            Lines << FWindowLog->item(I)->text();
        return Lines;
    }

    void Start(Tf_main& W)
    {
        FWindowLog = W.ListBox3;
        W.Button1->click();
    }

    std::vector<TDeliveryCall> FCalls;
    std::function<void(int)> OnDelivery; // called with the number of deliveries so far

private:
    QListWidget* FWindowLog = nullptr;
};

// Log lines are "<date> <time>> <text>".
::testing::AssertionResult LogLineIs(const QString& ALine, const QString& AText)
{
    const qsizetype Mark = ALine.indexOf(QStringLiteral("> "));
    if (Mark > 0 && ALine.mid(Mark + 2) == AText)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ALine.toStdString() << " does not end in \"> " << AText.toStdString() << "\"";
}

void ExpectIdle(Tf_main& W)
{
    EXPECT_FALSE(W.sendingMails);
    EXPECT_EQ(W.Button1->text(), "Start");
    EXPECT_EQ(W.Label10->text(), "0/0");
    EXPECT_TRUE(W.Button7->isHidden());
}

TEST_F(TMailingRunTest, ThreeRecipientsAreLoggedNewestFirstUnderTheSummary)
{
    Tf_main& W = Prepare({"a@example.org", "b@example.org", "c@example.org"}, {true, false, true});
    W.Edit1->setText("sender@example.org");
    W.Edit2->setText("Subject = with equals");
    W.Memo1->setPlainText("line one\nline two\n");
    W.AttachmentList().Assign({"/tmp/one.pdf", "/tmp/two.pdf"});
    bool SawRunState = false;
    OnDelivery = [&](int) {
        SawRunState = W.sendingMails && W.Button1->text() == "Abort" && !W.Button7->isHidden() &&
                      W.Button7->text() == "Pause";
    };
    Start(W);

    ASSERT_EQ(FCalls.size(), 3u);
    EXPECT_TRUE(SawRunState);
    EXPECT_EQ(
        FCalls[0].MailLines,
        QStringList({"sender=sender@example.org", "subject=Subject = with equals",
                     "attachment0=/tmp/one.pdf", "attachment1=/tmp/two.pdf", "to=a@example.org"}));
    EXPECT_EQ(FCalls[2].MailLines.last(), "to=c@example.org") << "one line, replaced per recipient";
    EXPECT_EQ(FCalls[0].Body, QStringList({"line one", "line two"}));
    // The position counts from 0.
    EXPECT_EQ(FCalls[0].Label10, "0/3");
    EXPECT_EQ(FCalls[2].Label10, "2/3");

    const QStringList Lines = Log();
    ASSERT_EQ(Lines.size(), 5);
    EXPECT_TRUE(LogLineIs(Lines[0], "2 / 3 was sent."));
    EXPECT_TRUE(Lines[1].contains("> Finished (")) << Lines[1].toStdString();
    EXPECT_TRUE(LogLineIs(Lines[2], "c@example.org ok."));
    EXPECT_TRUE(LogLineIs(Lines[3], "b@example.org failed."));
    EXPECT_TRUE(LogLineIs(Lines[4], "a@example.org ok."));
    EXPECT_EQ(W.ProgressBar1->value(), W.ProgressBar1->maximum());
    ExpectIdle(W);
}

TEST_F(TMailingRunTest, EmptyFieldsLeaveTheirNamesOutOfTheMailJob)
{
    Tf_main& W = Prepare({""});
    // An empty attachment entry (possible from the settings file) ends the attachments.
    W.AttachmentList().Assign({"/tmp/a", "", "/tmp/c"});
    Start(W);
    ASSERT_EQ(FCalls.size(), 1u);
    EXPECT_EQ(FCalls[0].MailLines, QStringList({"attachment0=/tmp/a", "attachment2=/tmp/c"}));
    TMailJob Job;
    for (const QString& Line : FCalls[0].MailLines) {
        const qsizetype Equals = Line.indexOf('=');
        Job.SetValue(Line.left(Equals), Line.mid(Equals + 1));
    }
    EXPECT_EQ(Job.Attachments(), QStringList({"/tmp/a"}));
    EXPECT_TRUE(LogLineIs(Log()[0], "1 / 1 was sent."));
    EXPECT_TRUE(LogLineIs(Log()[2], " ok."));
}

TEST_F(TMailingRunTest, StartWithoutRecipientsShowsAnError)
{
    Tf_main& W = Prepare({});
    Start(W);
    EXPECT_TRUE(FCalls.empty());
    EXPECT_EQ(FUI.Messages(), QStringList({"No recipients listed."}));
    EXPECT_EQ(FUI.Asked()[0].What, "error");
    EXPECT_EQ(W.ListBox3->count(), 0);
}

TEST_F(TMailingRunTest, PauseHoldsTheRunUntilContinue)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    QDateTime PausedAt;
    bool Continued = false;
    QString PausedCaption;
    FUI.OnPump = [&] {
        if (FCalls.size() == 1 && !W.pauseSending && !Continued) {
            W.Button7->click();
            PausedAt = QDateTime::currentDateTime();
            PausedCaption = W.Button7->text();
            // Start pressed again asks to abort; it never starts a second run.
        } else if (W.pauseSending && PausedAt.msecsTo(QDateTime::currentDateTime()) > 1500) {
            Continued = true;
            W.Button7->click();
        }
    };
    bool SecondCameAfterContinue = false;
    OnDelivery = [&](int ACount) {
        if (ACount == 2)
            SecondCameAfterContinue = Continued;
    };
    Start(W);
    EXPECT_EQ(PausedCaption, "Continue");
    EXPECT_TRUE(SecondCameAfterContinue) << "the delay passed while paused, yet nothing was sent";
    EXPECT_EQ(FCalls.size(), 3u);
    EXPECT_FALSE(FCalls[1].Paused);
    EXPECT_TRUE(LogLineIs(Log()[0], "3 / 3 was sent."));
}

TEST_F(TMailingRunTest, AbortDuringTheWaitEndsTheRunWithClosingLines)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    FUI.OnPump = [&] {
        if (FCalls.size() == 1 && !W.cancelSending)
            W.Button1->click(); // reads "Abort" during the run
    };
    Start(W);
    EXPECT_EQ(FCalls.size(), 1u);
    const QStringList Lines = Log();
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_TRUE(LogLineIs(Lines[0], "1 / 3 was sent."));
    EXPECT_TRUE(Lines[1].contains("> Finished ("));
    EXPECT_TRUE(LogLineIs(Lines[2], "a@x ok."));
    ExpectIdle(W);
}

TEST_F(TMailingRunTest, AbortWhilePausedWaitsForContinue)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    QDateTime AbortedAt;
    bool StillRunningAfterDelay = false;
    FUI.OnPump = [&] {
        if (FCalls.size() == 1 && !W.pauseSending && !W.cancelSending) {
            W.Button7->click();
            W.Button1->click();
            AbortedAt = QDateTime::currentDateTime();
        } else if (W.pauseSending && AbortedAt.msecsTo(QDateTime::currentDateTime()) > 1500) {
            StillRunningAfterDelay = W.sendingMails;
            W.Button7->click();
        }
    };
    Start(W);
    EXPECT_TRUE(StillRunningAfterDelay);
    EXPECT_EQ(FCalls.size(), 1u);
    EXPECT_TRUE(LogLineIs(Log()[0], "1 / 3 was sent."));
    ExpectIdle(W);
}

TEST_F(TMailingRunTest, DeliveryErrorEndsTheRunWithTheErrorBox)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    OnDelivery = [](int ACount) {
        if (ACount == 2)
            throw ECvException(QStringLiteral("'abc' is not a valid integer value"));
    };
    Start(W);
    EXPECT_EQ(FUI.Messages(), QStringList({"'abc' is not a valid integer value"}));
    EXPECT_EQ(FUI.Asked()[0].What, "error");
    const QStringList Lines = Log();
    ASSERT_EQ(Lines.size(), 1) << "no line for the failed recipient, no closing lines";
    EXPECT_TRUE(LogLineIs(Lines[0], "a@x ok."));
    ExpectIdle(W);
}

TEST_F(TMailingRunTest, RecipientsAreReadAnewAtEachTurn)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    bool Edited = false;
    FUI.OnPump = [&] {
        if (FCalls.size() == 1 && !Edited) {
            Edited = true;
            W.Edit3->setText("b@x"); // makes it current
            W.Button2->click();      // and deletes it
        }
    };
    Start(W);
    // The second turn reads position 1, now c@x; the third finds no position 2.
    ASSERT_EQ(FCalls.size(), 2u);
    EXPECT_EQ(FCalls[1].MailLines.last(), "to=c@x");
    EXPECT_EQ(FCalls[1].Label10, "1/2");
    EXPECT_EQ(FUI.Messages(), QStringList({"List index out of bounds (2)"}));
    const QStringList Lines = Log();
    ASSERT_EQ(Lines.size(), 2);
    EXPECT_TRUE(LogLineIs(Lines[0], "c@x ok."));
    ExpectIdle(W);
}

TEST_F(TMailingRunTest, EntriesAddedDuringTheRunCountButAreNotDelivered)
{
    Tf_main& W = Prepare({"a@x", "b@x"});
    FUI.OnPump = [&] {
        if (FCalls.size() == 1 && W.RecipientList().Count() == 2)
            W.RecipientList().Add("z@x");
    };
    Start(W);
    ASSERT_EQ(FCalls.size(), 2u);
    EXPECT_EQ(FCalls[1].Label10, "1/3");
    EXPECT_TRUE(LogLineIs(Log()[0], "2 / 3 was sent."));
}

TEST_F(TMailingRunTest, DelayChosenDuringTheWaitAppliesToIt)
{
    Tf_main& W = Prepare({"a@x", "b@x"});
    Action("N1h1")->trigger();
    EXPECT_EQ(W.selectedDelayInSeconds, 3600);
    FUI.OnPump = [&] {
        if (W.selectedDelayInSeconds == 3600)
            Action("N1s1")->trigger();
    };
    Start(W);
    EXPECT_EQ(FCalls.size(), 2u);
    EXPECT_EQ(W.selectedDelayInSeconds, 1);
}

TEST_F(TMailingRunTest, TheWaitBlocksInsteadOfSpinning)
{
    Tf_main& W = Prepare({"a@x", "b@x"});
    Start(W);
    ASSERT_EQ(FCalls.size(), 2u);
    // A one-second wait that looked at the clock in a busy loop would pump thousands of times.
    EXPECT_LT(FUI.PumpCount(), 50);
    EXPECT_GE(FUI.PumpCount(), 1);
}

TEST_F(TMailingRunTest, ClosingTheWindowEndsTheRunEvenWhilePaused)
{
    Tf_main& W = Prepare({"a@x", "b@x", "c@x"});
    W.show();
    FUI.OnPump = [&] {
        if (FCalls.size() == 1 && !W.pauseSending && !FUI.Terminated()) {
            W.Button7->click();
            W.close();
        }
    };
    Start(W);
    EXPECT_TRUE(FUI.Terminated());
    EXPECT_EQ(FCalls.size(), 1u);
    EXPECT_TRUE(LogLineIs(Log()[0], "1 / 3 was sent."));
    ExpectIdle(W);
}

TEST_F(TMailingRunTest, WithoutAWorkingRouteEveryDeliveryFails)
{
    Tf_main& W = Restart();
    W.RecipientList().Assign({"a@x"});
    W.Button1->click();
    EXPECT_TRUE(LogLineIs(W.ListBox3->item(2)->text(), "a@x failed."));
    EXPECT_TRUE(LogLineIs(W.ListBox3->item(0)->text(), "0 / 1 was sent."));
}

} // namespace
