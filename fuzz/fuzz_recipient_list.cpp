// Recipient list files: any file loads into the list without fault, adding each line that is
// neither empty nor the same (ignoring case) as an entry already listed; the list saved and
// loaded again holds the same entries in the same order; a sorted list holds the same entries
// in collation order and finds each of them; a list taken whole finds each of its lines.
#include "FuzzSupport.h"

#include "mailing/session/EntryList.h"
#include "platform/CvTextFile.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QSet>

namespace {

void WriteFile(const QString& AFileName, const QByteArray& ABytes)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(ABytes) != ABytes.size())
        FuzzFail("cannot write the input file");
}

void CheckEntries(const TEntryList& AList, const QStringList& ALines)
{
    const QSet<QString> lines(ALines.begin(), ALines.end());
    QSet<QString> folded;
    for (const QString& entry : AList.Entries()) {
        FuzzCheck(!entry.isEmpty(), "an empty line was added");
        FuzzCheck(lines.contains(entry), "an entry is not a line of the file", entry);
        FuzzCheck(!folded.contains(entry.toCaseFolded()), "a duplicate was added", entry);
        folded.insert(entry.toCaseFolded());
        const int index = AList.IndexOf(entry);
        FuzzCheck(index >= 0 && AList.Entry(index).compare(entry, Qt::CaseInsensitive) == 0,
                  "a listed entry is not found", entry);
    }
    for (const QString& line : ALines)
        FuzzCheck(line.isEmpty() || AList.Contains(line), "a line of the file is missing", line);
}

void CheckSorted(const TEntryList& AList)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QStringList entries = AList.Entries();
    for (qsizetype i = 1; i < entries.size(); ++i)
        FuzzCheck(collator.compare(entries[i - 1].toCaseFolded(), entries[i].toCaseFolded()) <= 0,
                  "a sorted list is out of order", entries[i - 1] + u'\n' + entries[i]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*AArgc*/, char*** /*AArgv*/)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FuzzKeepUserFoldersInScratch();
    static int argc = 1;
    static char name[] = "fuzz_recipient_list";
    static char* argv[] = {name, nullptr};
    // Made with new: the replay driver deletes it before exit (see ReplayMain.cpp).
    new QCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString fileName = FuzzScratchDir() + QStringLiteral("/recipients.elst");
    WriteFile(fileName, FuzzBytes(AData, ASize));
    const QStringList lines = CvLoadTextLines(fileName);

    TEntryList loaded;
    loaded.AddNew(lines);
    CheckEntries(loaded, lines);
    FuzzCheck(loaded.AddNew(lines) == 0, "loading the same file twice added entries");

    CvSaveTextLines(fileName, loaded.Entries());
    TEntryList reloaded;
    reloaded.AddNew(CvLoadTextLines(fileName));
    FuzzCheck(reloaded.Entries() == loaded.Entries(), "saving and loading changed the list",
              loaded.Entries().join(u'\n') + QStringLiteral("\n--\n") +
                  reloaded.Entries().join(u'\n'));

    TEntryList sorted;
    sorted.Add(QStringLiteral("m@example.com"));
    sorted.SwitchSortedOn();
    sorted.AddNew(lines);
    CheckSorted(sorted);
    QStringList expected = lines;
    expected.prepend(QStringLiteral("m@example.com"));
    CheckEntries(sorted, expected);

    // A list stored in the settings is taken whole, duplicates and all; merging the same lines
    // into it then finds every one of them.
    TEntryList assigned;
    assigned.Assign(lines);
    FuzzCheck(assigned.Entries() == lines, "a list taken whole changed");
    FuzzCheck(assigned.AddNew(lines) == 0, "merging a list into itself added entries");

    QFile::remove(fileName);
    return 0;
}
