// "Save Log As...": a copy a spreadsheet cannot turn into formulas, written without ever losing
// an earlier file or the run's own journal.

#include "mailing/run/LogExport.h"
#include "mailing/run/RunJournal.h"
#include "platform/CvTextFile.h"

#include "tests/support/CvQtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

class LogExportTest : public ::testing::Test {
protected:
    LogExportTest()
    {
        TRunRecord record;
        record.Recipients = {"=1+2", "b@x"};
        const auto journal =
            TRunJournal::Create(FDir.path(), record, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        journal->Started(0, "=1+2");
        journal->Outcome(0, "=1+2", TDeliveryOutcome::Failed("-ERR =HYPERLINK(\"x\"), no"));
        FFolder = journal->Folder();
        FJournal = journal->FilePath();
    }

    QTemporaryDir FDir;
    QString FFolder;
    QString FJournal;
};

// The rule OWASP gives for CSV injection: these first characters start a formula.
TEST_F(LogExportTest, FieldsThatWouldStartAFormulaGetAQuoteFirst)
{
    const struct {
        const char* Field;
        const char* Safe;
    } rows[] = {
        {"=1+2", "'=1+2"}, {"+1", "'+1"},   {"-1", "'-1"},  {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},   {"\rx", "'\rx"}, {"a=b", "a=b"}, {"", ""},
        {"'=1", "'=1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CvSpreadsheetSafeField(row.Field), row.Safe) << row.Field;
}

TEST_F(LogExportTest, TheCopyIsSafeAndTheJournalKeepsTheExactText)
{
    const QByteArray journal = ReadAll(FJournal);
    const QString target = FDir.filePath("log.csv");
    CvSaveLogCopy(FFolder, target);
    const QByteArray saved = ReadAll(target);
    EXPECT_TRUE(saved.startsWith("time,index,recipient,outcome,reason\r\n"));
    EXPECT_TRUE(saved.contains(",0,'=1+2,started,\r\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains(",0,'=1+2,failed,\"'-ERR =HYPERLINK(\"\"x\"\"), no\"\r\n"))
        << saved.toStdString();
    EXPECT_EQ(ReadAll(FJournal), journal);
    EXPECT_TRUE(journal.contains(",0,=1+2,started,\r\n")) << "the journal keeps the exact text";
}

// The earlier file goes only once the new one is whole; the journal is never the target.
TEST_F(LogExportTest, NeitherAnEarlierFileNorTheJournalIsLost)
{
    const QString target = FDir.filePath("earlier.csv");
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("kept");
    earlier.close();
    const QByteArray journal = ReadAll(FJournal);

    const QString link = FDir.filePath("link.csv");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(FJournal).constData(), QFile::encodeName(link).constData()), 0);
    for (const QString& own : {FJournal, QDir(FFolder).filePath("./journal.csv"), link})
        EXPECT_THROW(CvSaveLogCopy(FFolder, own), ECvFileError) << own.toStdString();
    EXPECT_EQ(ReadAll(FJournal), journal);

    ::unlink(QFile::encodeName(FJournal).constData());
    ASSERT_EQ(::mkfifo(QFile::encodeName(FJournal).constData(), 0600), 0);
    EXPECT_THROW(CvSaveLogCopy(FFolder, target), ECvFileError) << "a journal that cannot be read";
    EXPECT_EQ(ReadAll(target), "kept");
}

} // namespace
