// The record of a mailing run read back from a damaged disk: any bytes as journal.csv of a run
// whose list holds four recipients. Reading never fails and always gives one place per
// recipient. Also: any fields written as one CSV record read back as exactly those fields.
#include "FuzzSupport.h"

#include "mailing/run/RunHistory.h"
#include "mailing/run/RunJournal.h"
#include "mailing/text/CsvRecord.h"

namespace {

QString RunFolder()
{
    static const QString folder = [] {
        TRunRecord record;
        record.Recipients = {"a@example.org", "b@example.org", "", "a@example.org"};
        return TRunJournal::Create(FuzzScratchDir(), record, QDateTime::currentDateTime())
            ->Folder();
    }();
    return folder;
}

void CheckHistory(const QByteArray& ABytes)
{
    QFile journal(QDir(RunFolder()).filePath(TRunJournal::FileName));
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Truncate))
        FuzzFail("cannot write the journal");
    journal.write(ABytes);
    journal.close();
    const TRunHistory history = CvReadRunHistory(RunFolder());
    FuzzCheck(history.Outcomes.size() == 4, "one place per recipient");
    FuzzCheck(history.FirstUndecided() >= 0 && history.FirstUndecided() <= 4,
              "the first undecided place lies in the list");
    FuzzCheck(history.DecidedCount() == history.DecidedPositions().size(),
              "decided places counted alike");
}

void CheckRecordRoundTrip(const QString& AText)
{
    const QStringList fields = FuzzPieces(AText);
    const QList<QStringList> read = CvParseCsv(CvCsvRecord(fields));
    FuzzCheck(read.size() == 1 && read.first() == fields, "a record reads back as its fields",
              AText);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*AArgc*/, char*** /*AArgv*/)
{
    FuzzKeepUserFoldersInScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    CheckHistory(FuzzBytes(AData, ASize));
    CheckRecordRoundTrip(FuzzText(AData, ASize));
    return 0;
}
