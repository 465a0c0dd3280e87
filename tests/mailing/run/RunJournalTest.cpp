// The run's record on disk: RFC 4180 records, the run folder and its files, and the history read
// back from what a killed program left.

#include "mailing/run/RunJournal.h"
#include "mailing/run/RunHistory.h"
#include "mailing/text/CsvRecord.h"

#include "tests/support/CvQtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

// The route a resumed run delivers on comes from its record: the login method and the sign-in's
// fields that are no secret, with the delay; never the password, client secret or refresh token.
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
    const struct {
        const char* Where; // what the route stands for
        TRouteSettings Route;
        int Delay;
    } rows[] = {
        {"password login, as the Settings tab gives it", Record().Route, 5},
        {"OAuth 2.0 sign-in of a custom provider", oauth, 720},
        {"the mail program, no delay", mapi, 0},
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
