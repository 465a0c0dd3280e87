#include "mailing/RunHistory.h"

#include "mailing/CsvRecord.h"
#include "mailing/RunJournal.h"
#include "platform/CvTextFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Columns comes last and so equals the number of fields, 5, that Apply demands of a record.
enum Column { TimeColumn, IndexColumn, RecipientColumn, OutcomeColumn, ReasonColumn, Columns };

QList<QStringList> WholeRecords(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        throw ECvFileError(QStringLiteral("Cannot open file \"%1\". %2")
                               .arg(APath, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    QList<QStringList> records = CvParseCsv(text);
    // A record is on disk only once its line break is.
    if (!records.isEmpty() && !text.endsWith(u'\n'))
        records.removeLast();
    if (!records.isEmpty())
        records.removeFirst(); // the header
    return records;
}

void Apply(const QStringList& ARecord, TRunHistory& VHistory)
{
    if (ARecord.size() != Columns)
        return;
    const QString& outcome = ARecord[OutcomeColumn];
    if (outcome == QLatin1String("ended")) {
        VHistory.Ended = true;
        return;
    }
    bool ok = false;
    const int index = ARecord[IndexColumn].toInt(&ok);
    if (!ok || index < 0 || size_t(index) >= VHistory.Outcomes.size())
        return;
    if (outcome == QLatin1String("started")) {
        VHistory.Outcomes[size_t(index)] = TDeliveryOutcome::Unknown(
            QStringLiteral("The program ended while this delivery was under way."));
        return;
    }
    VHistory.Outcomes[size_t(index)] =
        TDeliveryOutcome{CvOutcomeKindNamed(outcome), ARecord[ReasonColumn], false};
}

} // namespace

// Counts unknown outcomes too, as a delivery that had started is not undecided.
int TRunHistory::DecidedCount() const
{
    return int(std::count_if(Outcomes.begin(), Outcomes.end(),
                             [](const auto& AOutcome) { return AOutcome.has_value(); }));
}

int TRunHistory::DeliveredCount() const
{
    return int(Positions(TOutcomeKind::Delivered).size());
}

// Gives the number of recipients when none is undecided: 3 for three decided ones, 0 for an empty
// list.
int TRunHistory::FirstUndecided() const
{
    const auto first = std::find_if(Outcomes.begin(), Outcomes.end(),
                                    [](const auto& AOutcome) { return !AOutcome.has_value(); });
    return int(first - Outcomes.begin());
}

QList<int> TRunHistory::Positions(TOutcomeKind AKind) const
{
    QList<int> positions;
    for (size_t i = 0; i < Outcomes.size(); ++i)
        if (Outcomes[i] && Outcomes[i]->Kind == AKind)
            positions << int(i);
    return positions;
}

TRunHistory CvReadRunHistory(const QString& AFolder)
{
    TRunHistory history;
    history.Folder = AFolder;
    history.Record = CvReadRunRecord(AFolder);
    history.Outcomes.resize(size_t(history.Record.Recipients.size()));
    for (const QStringList& record :
         WholeRecords(QDir(AFolder).filePath(TRunJournal::FileName)))
        Apply(record, history);
    return history;
}

// Returns the full path, or an empty string when no folder has both a matching name and a journal
// file.
QString CvNewestRunFolder(const QString& ARunsFolder)
{
    static const QRegularExpression runName(QStringLiteral("^(\\d{8}-\\d{6})(?:-(\\d+))?$"));
    QString newest;
    std::pair<QString, int> newestKey;
    const QStringList names = QDir(ARunsFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = runName.match(name);
        if (!match.hasMatch() ||
            !QFile::exists(QDir(ARunsFolder).filePath(name + u'/' + TRunJournal::FileName)))
            continue;
        // The digits have a fixed width, so comparing them as text orders them. The suffix is
        // compared as a number, which puts "-10" after "-2"; a name without one counts as 0 and
        // comes first.
        const std::pair<QString, int> key{match.captured(1), match.captured(2).toInt()};
        if (newest.isEmpty() || key > newestKey) {
            newest = QDir(ARunsFolder).filePath(name);
            newestKey = key;
        }
    }
    return newest;
}
