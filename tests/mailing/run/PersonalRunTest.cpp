// Personalised runs on the engine: each recipient's message is filled from its own fields at its
// turn, a message without placeholders goes out as composed, and every later part of a mailing
// (resumed after the end of the program, Send to the Rest, Retry Failed) fills the messages of
// its recipients from the fields the run's folder recorded.

#include "EngineFixture.h"

#include "mailing/run/RunHistory.h"
#include "mailing/run/RunJournal.h"
#include "mailing/run/RunPlanner.h"

#include "tests/support/CvQtPrinters.h"

#include <QTemporaryDir>

#include <functional>

namespace {

const QStringList Columns{"Name", "Email", "Company", "Certificate"};
const QStringList List{"a@x", "b@x", "c@x", "d@x"};
const QList<QStringList> Fields{{"Ann", "a@x", "Acme, Inc.", "ann.pdf"},
                                {"Bo\u0308rje", "b@x", "", "borje.pdf"},
                                {"Cy", "c@x", "Initech", "cy.pdf"},
                                {"\u0414\u0438\u043c\u0430", "d@x", "", "dima.pdf"}};

TMailJob Template()
{
    TMailJob mail;
    mail.SetValue("sender", "alice@example.org");
    mail.SetValue("subject", "Your certificate, {{Name}}");
    mail.SetValue("attachment0", "/certs/{{Certificate}}");
    mail.SetValue("attachment1", "/fixed/terms.pdf");
    return mail;
}

const QStringList Body{"Dear {{Name}},", "{{#Company}}", "greetings to {{Company}}.",
                       "{{/Company}}", "Bye"};

// What the recipient at APosition of List must get, from its row of Fields.
struct TExpected {
    QString Subject;
    QStringList Body;
    QStringList Attachments;
};
TExpected ExpectedFor(int APosition)
{
    const QStringList& row = Fields[APosition];
    QStringList body{"Dear " + row[0] + ","};
    if (!row[2].isEmpty())
        body << "greetings to " + row[2] + ".";
    body << "Bye";
    return {"Your certificate, " + row[0], body, {"/certs/" + row[3], "/fixed/terms.pdf"}};
}

using PersonalRunTest = TEngineTest;

// The subject and the body are those of each recipient's row, the certificate its own file, the
// fixed attachment the same for all; the entry is "to".
void ExpectFilled(const TDeliveryRequest& ARequest, int APosition)
{
    SCOPED_TRACE(List[APosition].toStdString());
    const TExpected expected = ExpectedFor(APosition);
    EXPECT_EQ(ARequest.Mail.Value("to"), List[APosition]);
    EXPECT_EQ(ARequest.Mail.Value("subject"), expected.Subject);
    EXPECT_EQ(ARequest.Body, expected.Body);
    EXPECT_EQ(ARequest.Mail.Attachments(), expected.Attachments);
    EXPECT_EQ(ARequest.PersonalAttachments, QStringList{expected.Attachments[0]});
}

TEST_F(PersonalRunTest, EachRecipientGetsTheMessageFilledFromItsOwnFields)
{
    TRunPlan plan;
    plan.Mail = Template();
    plan.Body = Body;
    plan.Passes = int(List.size());
    FDelaySeconds = 0;
    Start(List, std::move(plan), Columns, Fields);
    ASSERT_TRUE(ReachEnd());
    const std::vector<TDeliveryRequest> requests = FDeliverer.Requests();
    ASSERT_EQ(requests.size(), size_t(List.size()));
    for (int i = 0; i < List.size(); ++i)
        ExpectFilled(requests[size_t(i)], i);
}

// Without "{{" the message is the composed one, line for line, whatever fields the list has.
TEST_F(PersonalRunTest, AMessageWithoutPlaceholdersGoesOutAsComposed)
{
    TMailJob mail;
    mail.SetValue("sender", "alice@example.org");
    mail.SetValue("subject", "News { for } all");
    mail.SetValue("attachment0", "/fixed/terms.pdf");
    const QStringList body{"Dear all,", "", "  {not a tag}  "};
    for (const bool withFields : {false, true}) {
        SCOPED_TRACE(withFields ? "a list with fields" : "a list without fields");
        FDeliverer.Reset();
        TRunPlan plan;
        plan.Mail = mail;
        plan.Body = body;
        plan.Passes = 2;
        FDelaySeconds = 0;
        Start(List.mid(0, 2), std::move(plan), withFields ? Columns : QStringList(),
              withFields ? Fields.mid(0, 2) : QList<QStringList>());
        ASSERT_TRUE(ReachEnd());
        const std::vector<TDeliveryRequest> requests = FDeliverer.Requests();
        ASSERT_EQ(requests.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            TMailJob expected = mail;
            expected.SetValue("to", List[i]);
            EXPECT_EQ(requests[size_t(i)].Mail.Lines(), expected.Lines());
            EXPECT_EQ(requests[size_t(i)].Body, body);
            EXPECT_TRUE(requests[size_t(i)].PersonalAttachments.isEmpty());
        }
    }
}

// The first part of a run delivers to a@x and b@x and then stops: the program ends (killed, or
// closed) or the user aborts, or b@x fails for now. The part that follows goes over the others
// and fills each message from the recorded fields: the same message as the first part would
// have sent.
TEST_F(PersonalRunTest, EveryLaterPartOfTheRunFillsTheMessagesFromTheRecordedFields)
{
    const struct {
        const char* Where; // how the first part ended, and what follows it
        bool Interrupt;    // else abort
        QList<TDeliveryOutcome> FirstPart;
        std::function<TPlannedRun(const TRunHistory&, const QString&, const TRunClock&)> Next;
        QList<int> NextPositions; // of List
    } rows[] = {
        {"the program ends; resumed at the next start",
         true,
         {TDeliveryOutcome::Delivered(), TDeliveryOutcome::Delivered()},
         [](const TRunHistory& AHistory, const QString&, const TRunClock&) {
             return CvPlanResumedRun(AHistory);
         },
         {2, 3}},
        {"aborted; Send to the Rest",
         false,
         {TDeliveryOutcome::Delivered(), TDeliveryOutcome::Delivered()},
         [](const TRunHistory& AHistory, const QString& ARuns, const TRunClock& AClock) {
             return CvPlanRest(AHistory, {}, 0, ARuns, AClock);
         },
         {2, 3}},
        {"b@x failed for now, aborted; Retry Failed",
         false,
         {TDeliveryOutcome::Delivered(), TDeliveryOutcome::Failed("451 4.3.0 busy")},
         [](const TRunHistory& AHistory, const QString& ARuns, const TRunClock& AClock) {
             return CvPlanRetryFailed(AHistory, {}, 0, ARuns, AClock);
         },
         {1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        FDeliverer.Reset();
        FDeliverer.Answer(row.FirstPart);
        QTemporaryDir runs;
        TPlannedRun first =
            CvPlanNewRun({Template(), Body, {}, List, 3, runs.path(), Columns, Fields}, FClock);
        const QString folder = first.Plan.Journal->Folder();
        FDelaySeconds = 3;
        Start(first.Recipients, std::move(first.Plan), first.Columns, first.Fields);
        ASSERT_TRUE(ReachState(TState::Waiting));
        FClock.Advance(3000);
        ASSERT_TRUE(ReachSent(2));
        ASSERT_TRUE(ReachState(TState::Waiting));
        if (row.Interrupt)
            FRun->Interrupt();
        else
            FRun->Abort();
        FRun.reset();
        FClock.Advance(1000); // a new run folder gets a name of its own

        const TRunHistory history = CvReadRunHistory(folder);
        ASSERT_TRUE(history.Unreadable.isEmpty()) << history.Unreadable.toStdString();
        TPlannedRun next = row.Next(history, runs.path(), FClock);
        FDeliverer.Reset();
        FDelaySeconds = 0;
        Start(next.Recipients, std::move(next.Plan), next.Columns, next.Fields);
        ASSERT_TRUE(ReachEnd());
        const std::vector<TDeliveryRequest> requests = FDeliverer.Requests();
        ASSERT_EQ(requests.size(), size_t(row.NextPositions.size()));
        for (qsizetype i = 0; i < row.NextPositions.size(); ++i)
            ExpectFilled(requests[size_t(i)], row.NextPositions[i]);
    }
}

} // namespace
