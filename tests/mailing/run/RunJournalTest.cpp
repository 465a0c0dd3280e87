// The run's record on disk: RFC 4180 records, the run folder and its files, and the history read
// back from what a killed program left.

#include "mailing/run/RunJournal.h"
#include "mailing/run/RunHistory.h"
#include "mailing/run/RunPlanner.h"
#include "mailing/text/CsvRecord.h"
#include "mailing/text/DateTimeText.h"
#include "platform/CvTextFile.h"

#include "VirtualRunClock.h"

#include "tests/support/CvErrorCapture.h"
#include "tests/support/CvQtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(CsvRecordTest, FieldsAreQuotedAsRfc4180Says)
{
    const struct {
        const char* Source;
        QStringList Fields;
        const char* Record;
    } rows[] = {
        {"RFC 4180 2.1: plain fields", {"aaa", "bbb", "ccc"}, "aaa,bbb,ccc\r\n"},
        {"RFC 4180 2.6: a line break inside", {"aaa", "b\r\nbb", "ccc"}, "aaa,\"b\r\nbb\",ccc\r\n"},
        {"RFC 4180 2.7: a double quote inside", {"aaa", "b\"bb", "ccc"}, "aaa,\"b\"\"bb\",ccc\r\n"},
        {"a comma inside", {"Doe, John <j@example.org>", ""}, "\"Doe, John <j@example.org>\",\r\n"},
        {"empty fields", {"", "", ""}, ",,\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Source);
        EXPECT_EQ(CvCsvRecord(row.Fields), QString::fromUtf8(row.Record));
        EXPECT_EQ(CvParseCsv(QString::fromUtf8(row.Record)), QList<QStringList>{row.Fields});
    }
    EXPECT_EQ(CvParseCsv("a,b\nc,d"), (QList<QStringList>{{"a", "b"}, {"c", "d"}}))
        << "LF alone and a last record without its line break";
}

class RunJournalTest : public ::testing::Test {
protected:
    TRunRecord Record() const
    {
        TRunRecord record;
        record.Mail.SetValue("sender", "Alice <alice@example.org>");
        record.Mail.SetValue("subject", "Gr\u00fc\u00dfe, \"all\"");
        record.Mail.SetValue("attachment0", "/home/alice/report, final.pdf");
        record.Body = {"line one", "", "  indented = value  "};
        record.Route.UseMapi = false;
        record.Route.Smtp = {"smtp.example.org",
                             587,
                             "alice",
                             "s3cret-password",
                             true,
                             TSmtpAuthentication::Password,
                             {}};
        record.Recipients = {"a@example.org", "Doe, John <j@example.org>", "", "c@example.org"};
        return record;
    }
    QString NewRun()
    {
        const auto journal = TRunJournal::Create(FDir.path(), Record(),
                                                 QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7)));
        return journal->Folder();
    }

    QTemporaryDir FDir;
};

TEST_F(RunJournalTest, TheRunFolderHoldsTheJobAndTheListButNeverThePassword)
{
    const QString folder = NewRun();
    EXPECT_EQ(QFileInfo(folder).fileName(), "20261215-090507");
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "mode 0700";

    const TRunRecord read = CvReadRunRecord(folder);
    const TRunRecord written = Record();
    EXPECT_EQ(read.Mail.Lines(), written.Mail.Lines());
    EXPECT_EQ(read.Body, written.Body);
    EXPECT_EQ(read.Recipients, written.Recipients);
    EXPECT_FALSE(read.Route.UseMapi);
    EXPECT_EQ(read.Route.Smtp.Host, "smtp.example.org");
    EXPECT_EQ(read.Route.Smtp.Username, "alice");
    EXPECT_EQ(read.Route.Smtp.Password, "");

    QDirIterator files(folder, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("s3cret")) << file.fileName().toStdString();
    }
    EXPECT_EQ(QFileInfo(NewRun()).fileName(), "20261215-090507-2") << "two runs in one second";
}

// The route a resumed run delivers on comes from its record: the login method, the sign-in's
// fields that are no secret and the connection reuse, with the delay; never the password, client
// secret or refresh token.
TEST_F(RunJournalTest, TheRecordKeepsTheLoginMethodAndTheDelayButNoSecret)
{
    TRouteSettings oauth;
    oauth.UseMapi = false;
    oauth.Smtp.Host = "smtp.office365.com";
    oauth.Smtp.Username = "alice@example.org";
    oauth.Smtp.Authentication = TSmtpAuthentication::OAuth2;
    oauth.Smtp.OAuth = {"Custom",
                        "https://login.example.org/authorize",
                        "https://login.example.org/token",
                        "client-id-1",
                        "s3cret-client",
                        "https://outlook.office.com/SMTP.Send offline_access",
                        "s3cret-refresh"};
    TRouteSettings mapi;
    mapi.UseMapi = true;
    TRouteSettings oneEach = Record().Route;
    oneEach.Smtp.ReuseConnection = false;
    oneEach.Smtp.MessagesPerConnection = 7;
    const struct {
        const char* Where; // what the route stands for
        TRouteSettings Route;
        int Delay;
    } rows[] = {
        {"password login, as the Settings tab gives it", Record().Route, 5},
        {"OAuth 2.0 sign-in of a custom provider", oauth, 720},
        {"the mail program, no delay", mapi, 0},
        {"reuse off and 7 messages per connection, as the Settings tab gives them", oneEach, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        TRunRecord written = Record();
        written.Route = row.Route;
        written.DelaySeconds = row.Delay;
        const QString folder =
            TRunJournal::Create(FDir.path(), written, QDateTime::currentDateTime())->Folder();
        const TRunRecord read = CvReadRunRecord(folder);
        EXPECT_EQ(read.Route, CvWithoutSecrets(row.Route));
        EXPECT_EQ(read.DelaySeconds, row.Delay);
        QFile file(QDir(folder).filePath("job.ini"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray job = file.readAll();
        EXPECT_FALSE(job.contains("s3cret")) << job.toStdString();
    }
}

// A folder written before the record held the login method and the delay (these keys are what
// the older writer wrote) reads as password login with the window's default delay of 30 s.
TEST_F(RunJournalTest, AnOlderRunFolderReadsAsPasswordLoginAndTheDefaultDelay)
{
    const QString folder = FDir.filePath("20250101-120000");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile job(QDir(folder).filePath("job.ini"));
    ASSERT_TRUE(job.open(QIODevice::WriteOnly));
    job.write("[job]\nsender=a@example.org\nsubject=Old\nbodyCount=1\nbody0=Hello\n"
              "attachmentCount=0\n[route]\nuse_mapi=0\nsmtp_host=smtp.example.org\n"
              "smtp_port=465\nsmtp_user=alice\nsmtp_explicit_tls=0\n");
    job.close();
    QFile list(QDir(folder).filePath("recipients.csv"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("b@example.org\r\n");
    list.close();

    const TRunRecord read = CvReadRunRecord(folder);
    TRouteSettings expected;
    expected.UseMapi = false;
    expected.Smtp.Host = "smtp.example.org";
    expected.Smtp.Port = 465;
    expected.Smtp.Username = "alice";
    expected.Smtp.ExplicitTLS = false;
    EXPECT_EQ(read.Route, expected)
        << "password login, the sign-in's fields as a new route has them";
    EXPECT_EQ(read.DelaySeconds, 30);
    EXPECT_EQ(read.Body, QStringList({"Hello"}));
    EXPECT_EQ(read.Recipients, QStringList({"b@example.org"}));
}

// A list read from a table goes into the folder with its columns, so that a resumed run fills
// each message as the first part did: a header ("entry", then the columns) and per record the
// entry and its values, whatever they hold. A list without fields keeps the older form.
TEST_F(RunJournalTest, TheListsFieldsComeBackWithTheirEntries)
{
    const struct {
        const char* Where; // what the list holds
        QStringList Columns;
        QList<QStringList> Fields; // as written
        QList<QStringList> Read;   // as read back
        QByteArray FileStart;
    } rows[] = {
        {"values with commas, quotes, line breaks and other scripts",
         {"Name", "Company", "entry"},
         {{"José", "Acme, Inc.", "x"},
          {"Doe, John", "\"Quoted\" Ltd\r\nsecond line", ""},
          {"", "", ""},
          {"Иван", "株式会社", "y"}},
         {{"José", "Acme, Inc.", "x"},
          {"Doe, John", "\"Quoted\" Ltd\r\nsecond line", ""},
          {"", "", ""},
          {"Иван", "株式会社", "y"}},
         "entry,Name,Company,entry\r\na@example.org,Jos\xc3\xa9,\"Acme, Inc.\",x\r\n"},
        {"rows shorter than the columns are padded with empty values",
         {"Name", "Company"},
         {{"Ann"}, {}},
         {{"Ann", ""}, {"", ""}, {"", ""}, {"", ""}},
         "entry,Name,Company\r\na@example.org,Ann,\r\n"},
        {"no fields: one entry per record, no header", {}, {}, {}, "a@example.org\r\n\"Doe,"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        TRunRecord written = Record();
        written.Columns = row.Columns;
        written.Fields = row.Fields;
        const QString folder =
            TRunJournal::Create(FDir.path(), written, QDateTime::currentDateTime())->Folder();
        const TRunRecord read = CvReadRunRecord(folder);
        EXPECT_EQ(read.Recipients, written.Recipients);
        EXPECT_EQ(read.Columns, row.Columns);
        EXPECT_EQ(read.Fields, row.Read);
        QFile file(QDir(folder).filePath("recipients.csv"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith(row.FileStart));
        QDir(folder).removeRecursively();
    }
}

// A value that starts with U+FEFF is text: it must not be taken for a file's byte-order mark,
// or a resumed run would no longer know the first recipient.
TEST_F(RunJournalTest, ValuesThatStartWithAByteOrderMarkComeBackWhole)
{
    TRunRecord written = Record();
    written.Mail.SetValue("sender", QStringLiteral("\uFEFFAlice <alice@example.org>"));
    written.Body = {QStringLiteral("\uFEFFline one"), QStringLiteral("\uFEFF")};
    written.Recipients = {QStringLiteral("\uFEFFa@example.org"), QStringLiteral("\uFEFF")};
    const QString folder =
        TRunJournal::Create(FDir.path(), written, QDateTime::currentDateTime())->Folder();
    const TRunRecord read = CvReadRunRecord(folder);
    EXPECT_EQ(read.Mail.Lines(), written.Mail.Lines());
    EXPECT_EQ(read.Body, written.Body);
    EXPECT_EQ(read.Recipients, written.Recipients);
}

TEST_F(RunJournalTest, TheHistoryTellsWhoGotTheMessageAfterAKill)
{
    const QString folder = NewRun();
    {
        const auto journal = TRunJournal::Reopen(folder);
        journal->Started(0, "a@example.org");
        journal->Outcome(0, "a@example.org", TDeliveryOutcome::Delivered());
        journal->Started(1, "Doe, John <j@example.org>");
        journal->Outcome(1, "Doe, John <j@example.org>",
                         TDeliveryOutcome::Failed("550 5.1.1 no such user"));
        journal->Started(2, "");
    }
    const QString path = QDir(folder).filePath(TRunJournal::FileName);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("2026-12-15T09:05:09+00:00,2,,deliv"); // cut off by a power cut
    file.close();

    const TRunHistory history = CvReadRunHistory(folder);
    EXPECT_FALSE(history.Ended);
    ASSERT_EQ(history.Outcomes.size(), 4u);
    EXPECT_EQ(history.Outcomes[0]->Kind, TOutcomeKind::Delivered);
    EXPECT_EQ(history.Outcomes[1]->Kind, TOutcomeKind::Failed);
    EXPECT_EQ(history.Outcomes[1]->Reason, "550 5.1.1 no such user");
    EXPECT_EQ(history.Outcomes[2]->Kind, TOutcomeKind::Unknown)
        << "started, and the outcome never reached the disk";
    EXPECT_FALSE(history.Outcomes[3]);
    EXPECT_EQ(history.DecidedCount(), 3);
    EXPECT_EQ(history.DeliveredCount(), 1);
    EXPECT_EQ(history.FirstUndecided(), 3);

    TRunJournal::Reopen(folder)->Event("ended", "aborted");
    EXPECT_TRUE(CvReadRunHistory(folder).Ended) << "after the cut record, a whole one reads";
}

// A pause for a failure every recipient would meet (its reason is that failure's) is one that
// Continue would go on from by trying that recipient again: so does a resumed run. Any other
// pause (five missing files in a row) leaves the failure as it is.
TEST_F(RunJournalTest, APauseForAFailureOfEveryRecipientLeavesItsRecipientToBeTriedAgain)
{
    const struct {
        const char* Case;
        QString Failure;
        QString Pause;
        bool TriedAgain;
    } rows[] = {
        {"the server could not be reached", "Socket Error # 111 Connection refused",
         "Socket Error # 111 Connection refused", true},
        {"five missing files in a row", "Attachment not found: /certs/b.pdf",
         "The attachment files of 5 recipients in a row were not found.", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Case);
        const QString folder = NewRun();
        {
            const auto journal = TRunJournal::Reopen(folder);
            journal->Outcome(0, "a@example.org", TDeliveryOutcome::Delivered());
            journal->Outcome(1, "Doe, John <j@example.org>",
                             TDeliveryOutcome::Failed(r.Failure, true));
            journal->Event("paused", r.Pause);
        }
        const TRunHistory history = CvReadRunHistory(folder);
        EXPECT_EQ(history.Outcomes[0]->Kind, TOutcomeKind::Delivered);
        EXPECT_EQ(!history.Outcomes[1], r.TriedAgain);
        EXPECT_EQ(history.FirstUndecided(), r.TriedAgain ? 1 : 2);
    }
}

TEST_F(RunJournalTest, TheNewestRunIsFoundByItsName)
{
    EXPECT_EQ(CvNewestRunFolder(FDir.path()), "");
    for (const char* name : {"20261215-090507", "20261215-090507-2", "20261215-090507-10",
                             "20261214-235959", "not-a-run"}) {
        QDir(FDir.path()).mkdir(name);
        QFile journal(QDir(FDir.path()).filePath(QString(name) + "/journal.csv"));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(QFileInfo(CvNewestRunFolder(FDir.path())).fileName(), "20261215-090507-10");
}

// A journal holds its folder while it lives: nobody reopens a run that is under way. (That another
// program's run under way is not offered for resume is shown with corvelle-deliver.)
TEST_F(RunJournalTest, AJournalHoldsItsFolderWhileItLives)
{
    std::unique_ptr<TRunJournal> running =
        TRunJournal::Create(FDir.path(), Record(), QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7)));
    const QString folder = running->Folder();
    EXPECT_TRUE(ThrowsWithMessage<ECvFileError>(
        [&] { TRunJournal::Reopen(folder); },
        QStringLiteral("The run in \"%1\" is under way in another program.").arg(folder)));
    EXPECT_FALSE(TRunJournal::InUse(folder)) << "this program's own run is the engine's to tell";

    running.reset();
    EXPECT_EQ(CvRunFoldersNewestFirst(FDir.path()), QStringList{folder});
    EXPECT_NO_THROW(TRunJournal::Reopen(folder));
}

} // namespace

namespace {

// The window's list was edited during the run: the first entry was deleted, so the second
// delivery went to c@x at position 1. The history must still know that c@x has it and that b@x
// has not, or a resumed run would send c@x the message again.
TEST_F(RunJournalTest, ARecordBelongsToItsRecipientWhenTheListMovedUnderTheRun)
{
    TRunRecord record = Record();
    record.Recipients = {"a@x", "b@x", "c@x", "d@x"};
    const auto journal = TRunJournal::Create(FDir.path(), record, QDateTime::currentDateTime());
    journal->Started(0, "a@x");
    journal->Outcome(0, "a@x", TDeliveryOutcome::Delivered());
    journal->Started(1, "c@x");
    journal->Outcome(1, "c@x", TDeliveryOutcome::Failed("451 4.7.1 rate limit", true));
    journal->Event("paused", "451 4.7.1 rate limit");
    journal->Started(1, "c@x");
    journal->Outcome(1, "c@x", TDeliveryOutcome::Delivered());
    journal->Started(2, "gone@x"); // an entry added during the run, not in the list at its start

    const TRunHistory history = CvReadRunHistory(journal->Folder());
    EXPECT_EQ(history.DecidedPositions(), (QSet<int>{0, 2}));
    EXPECT_EQ(history.Outcomes[2]->Kind, TOutcomeKind::Delivered) << "the retry's outcome";
    EXPECT_EQ(history.FirstUndecided(), 1);
}

} // namespace

namespace {

void Append(const QString& AFolder, const QByteArray& ABytes)
{
    QFile file(QDir(AFolder).filePath(TRunJournal::FileName));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(ABytes);
}

// A full disk or a power cut ends the journal in the middle of a record, perhaps inside a quoted
// field, where a line break does not end the record. Whoever adds to the journal afterwards
// (this build, or an earlier one that added a line break only), every later record must still
// read, and the recipient of the cut record must not count as not yet sent.
TEST_F(RunJournalTest, ARecordCutInsideAQuotedFieldHidesNoLaterRecord)
{
    const QString name = "\"Name, No. 28\" <r28@x>";
    const struct {
        const char* Where;
        bool StartedWhole; // the delivery's "started" record is on disk in full
        const char* Cut;
    } cuts[] = {
        {"inside the quoted recipient of its started record", false, ",1,\"\"\"Name, No"},
        {"inside the quoted reason of its outcome", true,
         ",1,\"\"\"Name, No. 28\"\" <r28@x>\",failed,\"550 no, "},
        {"after a line break inside a quoted reason", true,
         ",1,\"\"\"Name, No. 28\"\" <r28@x>\",failed,\"550-first line\r\n"},
        {"between the two quotes of a doubled one", false, ",1,\"\"\"Name, No. 28\""},
    };
    for (const auto& cut : cuts) {
        for (const bool earlierBuild : {false, true}) {
            SCOPED_TRACE(std::string(cut.Where) + (earlierBuild ? ", an earlier build" : ""));
            TRunRecord record = Record();
            record.Recipients = {"a@x", name, "c@x"};
            auto first = TRunJournal::Create(FDir.path(), record, QDateTime::currentDateTime());
            const QString folder = first->Folder();
            first->Started(0, "a@x");
            first->Outcome(0, "a@x", TDeliveryOutcome::Delivered());
            if (cut.StartedWhole)
                first->Started(1, name);
            first.reset(); // the program ends here, in the middle of its next record
            Append(folder, QByteArray("2026-12-15T09:05:09+01:00") + cut.Cut);
            if (earlierBuild) {
                Append(folder, "\r\n");
                for (const QStringList& later :
                     {QStringList{"2026-12-15T09:06:00+01:00", "", "", "resumed", ""},
                      {"2026-12-15T09:06:01+01:00", "2", "c@x", "delivered", ""},
                      {"2026-12-15T09:06:02+01:00", "", "", "ended", "completed"}})
                    Append(folder, CvCsvRecord(later).toUtf8());
            } else {
                const auto again = TRunJournal::Reopen(folder);
                again->Event("resumed");
                again->Outcome(2, "c@x", TDeliveryOutcome::Delivered());
                again->Event("ended", "completed");
                QFile file(again->FilePath());
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(CvParseCsv(QString::fromUtf8(file.readAll())).last().value(3), "ended")
                    << "the file is whole CSV again, for any reader";
            }
            const TRunHistory history = CvReadRunHistory(folder);
            EXPECT_TRUE(history.Ended);
            ASSERT_EQ(history.Outcomes.size(), 3u);
            EXPECT_EQ(history.Outcomes[0]->Kind, TOutcomeKind::Delivered);
            ASSERT_TRUE(history.Outcomes[1]) << "never \"not yet sent\"";
            EXPECT_EQ(history.Outcomes[1]->Kind, TOutcomeKind::Unknown);
            ASSERT_TRUE(history.Outcomes[2]);
            EXPECT_EQ(history.Outcomes[2]->Kind, TOutcomeKind::Delivered);
        }
    }
}

// Records whose index was damaged still name their recipient.
TEST_F(RunJournalTest, ARecordWhoseIndexIsNoNumberBelongsToItsRecipient)
{
    const QString folder = NewRun();
    Append(folder, "2026-12-15T09:05:09+01:00,x,a@example.org,started,\r\n"
                   "2026-12-15T09:05:10+01:00,1e0,c@example.org,delivered,\r\n");
    const TRunHistory history = CvReadRunHistory(folder);
    ASSERT_TRUE(history.Outcomes[0]);
    EXPECT_EQ(history.Outcomes[0]->Kind, TOutcomeKind::Unknown);
    ASSERT_TRUE(history.Outcomes[3]);
    EXPECT_EQ(history.Outcomes[3]->Kind, TOutcomeKind::Delivered);
}

// What else a run folder may hold instead of its files: a run whose record cannot be read whole
// is not resumed (it would send blank mail to everyone left), and nothing there is waited on or
// read without end (a FIFO, a link to /dev/zero).
TEST_F(RunJournalTest, ARunFolderThatCannotBeReadWholeIsNotResumed)
{
    const auto path = [](const QString& AFolder, const char* AName) {
        return QFile::encodeName(QDir(AFolder).filePath(AName));
    };
    const auto fifo = [&](const char* AName) {
        return [&, AName](const QString& AFolder) {
            ::unlink(path(AFolder, AName));
            ASSERT_EQ(::mkfifo(path(AFolder, AName), 0600), 0);
        };
    };
    const auto zero = [&](const char* AName) {
        return [&, AName](const QString& AFolder) {
            ::unlink(path(AFolder, AName));
            ASSERT_EQ(::symlink("/dev/zero", path(AFolder, AName)), 0);
        };
    };
    const auto content = [&](const char* AName, QByteArray ABytes) {
        return [&, AName, ABytes](const QString& AFolder) {
            QFile file(QDir(AFolder).filePath(AName));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(ABytes);
        };
    };
    const struct {
        const char* What;
        std::function<void(const QString&)> Damage;
        const char* Reason;
    } rows[] = {
        {"no job.ini", [&](const QString& AFolder) { ::unlink(path(AFolder, "job.ini")); },
         "job.ini is missing"},
        {"an empty job.ini", content("job.ini", ""), "job.ini is empty"},
        {"a job.ini of blank lines", content("job.ini", "\n \r\n"), "job.ini is empty"},
        {"a job.ini cut short",
         content("job.ini", "[job]\nsender=a@x\nsubject=News\nbodyCount=2\n"),
         "job.ini is incomplete (no attachmentCount)"},
        {"a job.ini that lost a body line",
         content("job.ini", "[job]\nsender=a@x\nsubject=News\nbodyCount=2\nbody0=Hi\n"
                            "attachmentCount=0\n[route]\nuse_mapi=1\n"),
         "job.ini is incomplete (no body1)"},
        {"job.ini a FIFO", fifo("job.ini"), "job.ini is not a regular file"},
        {"recipients.csv a FIFO", fifo("recipients.csv"), "recipients.csv is not a regular file"},
        {"recipients.csv a link to /dev/zero", zero("recipients.csv"),
         "recipients.csv is not a regular file"},
        {"recipients.csv cut short", content("recipients.csv", "a@x\r\n\"Doe, Jo"),
         "recipients.csv is cut short"},
        {"recipients.csv whose header is not one of a list with fields",
         content("recipients.csv", "a@x,Ann\r\nb@x,Bob\r\n"),
         "recipients.csv is damaged (its header)"},
        {"recipients.csv with a record that lost a field",
         content("recipients.csv", "entry,Name\r\na@x,Ann\r\nb@x\r\n"),
         "recipients.csv is damaged (record 2)"},
        {"journal.csv a FIFO", fifo("journal.csv"), "journal.csv is not a regular file"},
        {"journal.csv a link to /dev/zero", zero("journal.csv"),
         "journal.csv is not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        const QDateTime start(QDate(2026, 12, 15), QTime(9, 5, 7));
        const QString folder = TRunJournal::Create(FDir.path(), Record(), start)->Folder();
        row.Damage(folder);
        const TRunHistory history = CvReadRunHistory(folder);
        EXPECT_EQ(history.Unreadable, row.Reason);
        EXPECT_FALSE(history.Ended);
        const QString told = "The interrupted run of " + LogTimeStamp(start) +
                             " cannot be resumed: " + row.Reason + ".";
        EXPECT_EQ(CvCannotResumeText(history), told);
        try {
            CvPlanResumedRun(history);
            ADD_FAILURE() << "resumed";
        } catch (const ECvFileError& AError) {
            EXPECT_EQ(AError.Message(), told);
        }
        EXPECT_THROW(CvPlanRetryFailed(history, {}, 0, FDir.path(), TVirtualRunClock()),
                     ECvFileError);
        QDir(folder).removeRecursively();
    }
}

TEST_F(RunJournalTest, AJournalThatIsNoRegularFileIsNeitherWaitedOnNorAddedTo)
{
    const QString folder = NewRun();
    const QByteArray journal = QFile::encodeName(QDir(folder).filePath(TRunJournal::FileName));
    ::unlink(journal);
    ASSERT_EQ(::mkfifo(journal, 0600), 0);
    EXPECT_THROW(TRunJournal::Reopen(folder), ECvFileError) << "no reader: no wait either";
}

} // namespace
