// The plans of new, resumed and retried runs: positions, the lines before the first delivery,
// the record without secrets, and the route a resumed run delivers on.

#include "VirtualRunClock.h"

#include "mailing/run/RunJournal.h"
#include "mailing/run/RunPlanner.h"
#include "platform/CvTextFile.h"

#include "tests/support/CvQtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString MaybeDelivered =
    QStringLiteral(" skipped. It may have been delivered before; it is not sent again.");

TRouteSettings SmtpRoute()
{
    TRouteSettings route;
    route.UseMapi = false;
    route.Smtp.Host = "smtp.example.org";
    route.Smtp.Username = "alice";
    route.Smtp.Password = "s3cret-password";
    return route;
}

QByteArray FilesOf(const QString& AFolder)
{
    QByteArray all;
    QDirIterator files(AFolder, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// The journal's records after the header, without their time: "index,recipient,outcome,reason".
QStringList JournalRecords(const QString& AFolder)
{
    QStringList records = CvLoadTextLines(QDir(AFolder).filePath(TRunJournal::FileName));
    records.removeFirst();
    for (QString& record : records)
        record = record.section(u',', 1);
    return records;
}

class RunPlannerTest : public ::testing::Test {
protected:
    RunPlannerTest()
    {
        QFile file(FAttachment);
        file.open(QIODevice::WriteOnly);
        FMail.SetValue("sender", "alice@example.org");
        FMail.SetValue("subject", "News");
        FMail.SetValue("attachment0", FAttachment);
        FMail.SetValue("attachment1", FMissing);
    }

    // A run folder of ARecipients whose deliveries had AOutcomes, in list order (fewer outcomes
    // than recipients: the run was interrupted there), kept on ARoute with ADelay.
    // AColumns and AFields: the list's fields, when it has some.
    TRunHistory History(const QStringList& ARecipients, const QList<TDeliveryOutcome>& AOutcomes,
                        const TRouteSettings& ARoute, int ADelay = 7,
                        const QStringList& AColumns = {}, const QList<QStringList>& AFields = {})
    {
        const auto journal = TRunJournal::Create(
            FRuns.path(), {FMail, {"Hello"}, ARoute, ARecipients, ADelay, AColumns, AFields},
            FClock.Now());
        for (int i = 0; i < AOutcomes.size(); ++i) {
            journal->Started(i, ARecipients[i]);
            journal->Outcome(i, ARecipients[i], AOutcomes[i]);
        }
        FClock.Advance(1000); // the next run folder gets another name
        return CvReadRunHistory(journal->Folder());
    }

    QTemporaryDir FRuns;
    QTemporaryDir FFiles;
    const QString FAttachment = FFiles.filePath("report.pdf");
    const QString FMissing = FFiles.filePath("gone.pdf");
    TMailJob FMail;
    TVirtualRunClock FClock;
};

TEST_F(RunPlannerTest, ANewRunIsRecordedWithoutSecretsAndSaysWhichAttachmentIsMissing)
{
    TRouteSettings mapi;
    const struct {
        const char* Where; // the route the user chose
        TRouteSettings Route;
        QStringList Preface; // as the window's log has it
    } rows[] = {
        {"SMTP sends without the missing file",
         SmtpRoute(),
         {"Attachment not found, sent without it: " + FMissing}},
        {"the mail program refuses such a message itself", mapi, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        const TNewRun input{FMail, {"Hello"}, row.Route, {"a@x", "b@x", "c@x"}, 20, FRuns.path()};
        const TPlannedRun run = CvPlanNewRun(input, FClock);
        EXPECT_EQ(run.Plan.Preface, row.Preface);
        EXPECT_EQ(run.Plan.First, 0);
        EXPECT_EQ(run.Plan.Passes, 3);
        EXPECT_EQ(run.Plan.Mail.Lines(), FMail.Lines());
        EXPECT_EQ(run.Recipients, input.Recipients) << "a list of its own";
        EXPECT_FALSE(run.Route) << "the caller's current route";
        EXPECT_EQ(run.DelaySeconds, 20);
        ASSERT_TRUE(run.Plan.Journal);
        EXPECT_EQ(QFileInfo(run.Plan.Journal->Folder()).fileName(),
                  FClock.Now().toString("yyyyMMdd-HHmmss"))
            << "named by the clock";
        const TRunRecord record = CvReadRunRecord(run.Plan.Journal->Folder());
        EXPECT_EQ(record.Route, CvWithoutSecrets(row.Route));
        EXPECT_EQ(record.Recipients, input.Recipients);
        EXPECT_EQ(record.DelaySeconds, 20);
        EXPECT_FALSE(FilesOf(run.Plan.Journal->Folder()).contains("s3cret"));
        FClock.Advance(1000);
    }
}

TEST_F(RunPlannerTest, ANewRunWithoutRunsFolderHasNoJournalAndAnUnknownOneIsRefused)
{
    TNewRun input{FMail, {}, SmtpRoute(), {"a@x"}, 0, std::nullopt};
    EXPECT_FALSE(CvPlanNewRun(input, FClock).Plan.Journal) << "the command line without --journal";
    input.RunsFolder = QString(); // the data folder is unknown
    try {
        CvPlanNewRun(input, FClock);
        ADD_FAILURE() << "a run that cannot be recorded must not start";
    } catch (const ECvFileError& E) {
        EXPECT_EQ(E.Message(), "The data folder is unknown, so the run cannot be recorded.");
    }
    EXPECT_TRUE(QDir(FRuns.path()).isEmpty());
}

// The window's resume: the run's own job, list, route and delay, from the first recipient
// without an outcome; who may have got it already is only listed.
TEST_F(RunPlannerTest, AResumedRunGoesOnFromItsRecordLeavingOutWhatIsKnown)
{
    const TRunHistory history =
        History({"a@x", "b@x", "c@x", "d@x", "e@x"},
                {TDeliveryOutcome::Delivered(), TDeliveryOutcome::Unknown("cut after the dot"),
                 TDeliveryOutcome::Failed("550 no such user")},
                SmtpRoute(), 7);
    const TPlannedRun run = CvPlanResumedRun(history);
    EXPECT_EQ(run.Plan.First, 3);
    EXPECT_EQ(run.Plan.Passes, 5);
    EXPECT_EQ(run.Plan.Decided, QSet<int>({0, 1, 2}));
    EXPECT_EQ(run.Plan.DeliveredBefore, 1);
    EXPECT_EQ(run.Plan.Preface, QStringList({"Attachment not found, sent without it: " + FMissing,
                                             "b@x" + MaybeDelivered}))
        << "missing attachments first, then who may have got it";
    EXPECT_EQ(run.Recipients, QStringList({"a@x", "b@x", "c@x", "d@x", "e@x"}));
    EXPECT_EQ(run.Route, CvWithoutSecrets(SmtpRoute())) << "the recorded route";
    EXPECT_EQ(run.DelaySeconds, 7) << "the recorded delay";
    ASSERT_TRUE(run.Plan.Journal);
    EXPECT_EQ(run.Plan.Journal->Folder(), history.Folder) << "in its own folder";
    EXPECT_EQ(JournalRecords(history.Folder).last(), ",,resumed,");
}

// The start time goes into the record with the run and comes back into the resumed plan; a
// record's start_at line that is missing (an older record), empty or of another form is none.
TEST_F(RunPlannerTest, AScheduledStartIsRecordedAndKeptByTheResumedRun)
{
    const QDateTime at = QDateTime::fromString("2027-03-01T09:30:00+01:00", Qt::ISODate);
    TPlannedRun run =
        CvPlanNewRun({FMail, {"Hello"}, SmtpRoute(), {"a@x", "b@x"}, 7, FRuns.path()}, FClock);
    CvScheduleStart(run.Plan, at);
    EXPECT_EQ(run.Plan.StartAt, at);
    const QString folder = run.Plan.Journal->Folder();
    run.Plan.Journal.reset(); // the run was interrupted
    EXPECT_TRUE(CvLoadTextLines(QDir(folder).filePath("job.ini"))
                    .contains("start_at=2027-03-01T09:30:00+01:00"));
    TPlannedRun resumed = CvPlanResumedRun(CvReadRunHistory(folder));
    EXPECT_EQ(resumed.Plan.StartAt, at);
    CvScheduleStart(resumed.Plan, QDateTime()); // "Start Now"
    EXPECT_FALSE(CvReadRunRecord(folder).StartAt.isValid());

    const struct {
        const char* Line; // job.ini's start_at line; none: an older record
        QDateTime Read;
    } rows[] = {
        {nullptr, {}},
        {"start_at=", {}},
        {"start_at=tomorrow 9:00", {}},
        {"start_at=2027-03-01T08:30:00Z", at},
    };
    const QString jobFile = QDir(folder).filePath("job.ini");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Line ? row.Line : "no line");
        QStringList lines = CvLoadTextLines(jobFile);
        lines.removeIf([](const QString& line) { return line.startsWith("start_at="); });
        if (row.Line)
            lines.insert(1, row.Line); // after "[job]"
        QFile file(jobFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((lines.join('\n') + '\n').toUtf8());
        file.close();
        EXPECT_EQ(CvReadRunRecord(folder).StartAt, row.Read);
    }
}

TEST_F(RunPlannerTest, AResumedMailProgramRunListsNoMissingAttachment)
{
    const TPlannedRun run = CvPlanResumedRun(History({"a@x", "b@x"}, {}, TRouteSettings()));
    EXPECT_EQ(run.Plan.Preface, QStringList());
    EXPECT_TRUE(run.Route->UseMapi);
}

TEST_F(RunPlannerTest, RetryFailedGoesToTheFailedAndAbortedInANewFolder)
{
    const TRunHistory history =
        History({"a@x", "b@x", "c@x", "d@x", "e@x"},
                {TDeliveryOutcome::Delivered(), TDeliveryOutcome::Failed("451 busy"),
                 TDeliveryOutcome::Unknown("cut after the dot"), TDeliveryOutcome::Aborted(),
                 TDeliveryOutcome::Skipped("not tried")},
                SmtpRoute());
    TRouteSettings mended = SmtpRoute();
    mended.Smtp.Host = "smtp2.example.org";
    const TPlannedRun run = CvPlanRetryFailed(history, mended, 3, FRuns.path(), FClock);
    EXPECT_EQ(run.Recipients, QStringList({"b@x", "d@x"}));
    EXPECT_EQ(run.Plan.First, 0);
    EXPECT_EQ(run.Plan.Passes, 2);
    EXPECT_TRUE(run.Plan.Decided.isEmpty());
    EXPECT_EQ(run.Plan.Preface, QStringList({"Attachment not found, sent without it: " + FMissing,
                                             "c@x" + MaybeDelivered}));
    EXPECT_FALSE(run.Route) << "the settings as they are now";
    EXPECT_EQ(run.DelaySeconds, 3);
    ASSERT_TRUE(run.Plan.Journal);
    EXPECT_NE(run.Plan.Journal->Folder(), history.Folder);
    const TRunRecord record = CvReadRunRecord(run.Plan.Journal->Folder());
    EXPECT_EQ(record.Recipients, run.Recipients);
    EXPECT_EQ(record.Route, CvWithoutSecrets(mended));
    EXPECT_EQ(record.DelaySeconds, 3);
    EXPECT_FALSE(FilesOf(run.Plan.Journal->Folder()).contains("s3cret"));
}

// A record lists the job's lines in an order of its own; the message is the same whatever the
// order the session made them in, and a changed line makes it another.
TEST_F(RunPlannerTest, TheNewestRunOfAMessageIsFoundWhateverTheOrderOfItsLines)
{
    FMail.SetValue("reply_to", "office@example.org");
    FMail.SetValue("format", "markdown");
    History({"a@x", "b@x"}, {TDeliveryOutcome::Delivered()}, SmtpRoute());
    TMailJob reordered;
    for (const char* name :
         {"format", "attachment1", "reply_to", "subject", "attachment0", "sender"})
        reordered.SetValue(name, FMail.Value(name));
    reordered.SetValue("to", "someone@x");
    const std::optional<TRunHistory> found = CvNewestRunOf(FRuns.path(), reordered, {"Hello"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Record.Recipients, QStringList({"a@x", "b@x"}));
    reordered.SetValue("reply_to", "other@example.org");
    EXPECT_FALSE(CvNewestRunOf(FRuns.path(), reordered, {"Hello"}));
}

// A resumed run's route gets the secrets of the settings as they are now only for the same
// account: a password typed for one server never goes to another.
// Every part of a mailing fills each message from the same fields: the new run records them,
// a resumed run takes the record's whole list, Retry Failed and Send to the Rest the values of
// their own entries, in their folders too.
TEST_F(RunPlannerTest, EveryPlanCarriesTheFieldsOfItsEntries)
{
    const QStringList list{"a@x", "b@x", "c@x", "d@x"};
    const QStringList columns{"Name", "Certificate"};
    const QList<QStringList> fields{
        {"Ann", "a.pdf"}, {"Bob", "b.pdf"}, {"Cy", "c.pdf"}, {"Di", "d.pdf"}};
    TNewRun input{FMail, {"Hello"}, SmtpRoute(), list, 0, FRuns.path(), columns, fields};
    const TPlannedRun first = CvPlanNewRun(input, FClock);
    EXPECT_EQ(first.Columns, columns);
    EXPECT_EQ(first.Fields, fields);
    const TRunRecord recorded = CvReadRunRecord(first.Plan.Journal->Folder());
    EXPECT_EQ(recorded.Columns, columns);
    EXPECT_EQ(recorded.Fields, fields);
    FClock.Advance(1000);

    // a@x delivered, b@x failed for now, c@x and d@x never tried.
    const TRunHistory history =
        History(list, {TDeliveryOutcome::Delivered(), TDeliveryOutcome::Failed("451 busy")},
                SmtpRoute(), 0, columns, fields);
    const struct {
        const char* Where; // the plan
        std::function<TPlannedRun()> Plan;
        QStringList Recipients;
        QList<QStringList> Fields;
    } rows[] = {
        {"resumed: the whole list", [&] { return CvPlanResumedRun(history); }, list, fields},
        {"Retry Failed: b@x",
         [&] { return CvPlanRetryFailed(history, SmtpRoute(), 0, FRuns.path(), FClock); },
         {"b@x"},
         {fields[1]}},
        {"Send to the Rest: c@x and d@x",
         [&] { return CvPlanRest(history, SmtpRoute(), 0, FRuns.path(), FClock); },
         {"c@x", "d@x"},
         {fields[2], fields[3]}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        const TPlannedRun run = row.Plan();
        EXPECT_EQ(run.Recipients, row.Recipients);
        EXPECT_EQ(run.Columns, columns);
        EXPECT_EQ(run.Fields, row.Fields);
        const TRunRecord record = CvReadRunRecord(run.Plan.Journal->Folder());
        EXPECT_EQ(record.Recipients, row.Recipients);
        EXPECT_EQ(record.Columns, columns);
        EXPECT_EQ(record.Fields, row.Fields);
        FClock.Advance(1000);
    }
}

TEST(RouteWithSecretsTest, TheSecretsOfTheSettingsGoOnlyToTheirOwnAccount)
{
    TRouteSettings current = SmtpRoute();
    current.Smtp.OAuth.ClientSecret = "client-secret";
    current.Smtp.OAuth.RefreshToken = "refresh-token";
    TRouteSettings oauth = current;
    oauth.Smtp.Authentication = TSmtpAuthentication::OAuth2;
    oauth.Smtp.OAuth.TokenUrl = "https://login.example.org/token";
    oauth.Smtp.OAuth.ClientId = "client-1";
    const auto recorded = [](TRouteSettings ARoute, const std::function<void(TSmtpSettings&)>& A) {
        A(ARoute.Smtp);
        return CvWithoutSecrets(ARoute);
    };
    const struct {
        const char* Where; // how the recorded route differs from the settings now
        TRouteSettings Recorded;
        TRouteSettings Current;
        bool GetsSecrets;
    } rows[] = {
        {"the same server and user", CvWithoutSecrets(current), current, true},
        {"the server's name in capitals",
         recorded(current, [](auto& S) { S.Host = "SMTP.example.ORG"; }), current, true},
        {"another port and TLS: the same account",
         recorded(current,
                  [](auto& S) {
                      S.Port = 465;
                      S.ExplicitTLS = false;
                  }),
         current, true},
        {"another server", recorded(current, [](auto& S) { S.Host = "mail.example.net"; }), current,
         false},
        {"another user", recorded(current, [](auto& S) { S.Username = "bob"; }), current, false},
        {"recorded with OAuth 2.0, password login now", CvWithoutSecrets(oauth), current, false},
        {"the same OAuth 2.0 client", CvWithoutSecrets(oauth), oauth, true},
        {"another OAuth 2.0 client",
         recorded(oauth, [](auto& S) { S.OAuth.ClientId = "client-2"; }), oauth, false},
        {"another token endpoint",
         recorded(oauth, [](auto& S) { S.OAuth.TokenUrl = "https://evil.example/token"; }), oauth,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        const TRouteSettings route = CvRouteWithSecrets(row.Recorded, row.Current);
        TRouteSettings expected = row.Recorded;
        if (row.GetsSecrets) {
            expected.Smtp.Password = row.Current.Smtp.Password;
            expected.Smtp.OAuth.ClientSecret = row.Current.Smtp.OAuth.ClientSecret;
            expected.Smtp.OAuth.RefreshToken = row.Current.Smtp.OAuth.RefreshToken;
        }
        EXPECT_EQ(route, expected) << "the recorded route, with or without the secrets";
    }
    TRouteSettings mapi;
    EXPECT_EQ(CvRouteWithSecrets(mapi, current), mapi) << "the mail program takes none";
}

} // namespace
