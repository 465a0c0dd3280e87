#include "mailing/run/RunHistory.h"

#include "mailing/run/RunJournal.h"
#include "mailing/text/CsvRecord.h"
#include "platform/CvTextFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QRegularExpression>

#include <algorithm>

namespace {

enum Column { TimeColumn, IndexColumn, RecipientColumn, OutcomeColumn, ReasonColumn, Columns };

QList<QStringList> WholeRecords(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        throw ECvFileError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(APath, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    QList<QStringList> records = CvParseCsv(text);
    // A record is on disk only once its line break is.
    if (!records.isEmpty() && !text.endsWith(u'\n'))
        records.removeLast();
    if (!records.isEmpty())
        records.removeFirst(); // the header
    return records;
}

// Where the records of one delivery (same index, same recipient) went.
using TAssigned = QHash<QPair<int, QString>, int>;

// The position a record of AIndex and ARecipient speaks of; -1 for none.
int PositionOf(const TRunHistory& AHistory, int AIndex, const QString& ARecipient,
               TAssigned& VAssigned)
{
    const QStringList& list = AHistory.Record.Recipients;
    if (AIndex >= 0 && AIndex < list.size() && list[AIndex] == ARecipient)
        return AIndex;
    const QPair<int, QString> key{AIndex, ARecipient};
    if (const auto assigned = VAssigned.constFind(key); assigned != VAssigned.constEnd())
        return *assigned;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i] == ARecipient && !AHistory.Outcomes[size_t(i)]) {
            VAssigned.insert(key, int(i));
            return int(i);
        }
    }
    return -1;
}

void Apply(const QStringList& ARecord, TRunHistory& VHistory, TAssigned& VAssigned)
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
    const int position = ok ? PositionOf(VHistory, index, ARecord[RecipientColumn], VAssigned) : -1;
    if (position < 0)
        return;
    if (outcome == QLatin1String("started")) {
        VHistory.Outcomes[size_t(position)] = TDeliveryOutcome::Unknown(
            QStringLiteral("The program ended while this delivery was under way."));
        return;
    }
    VHistory.Outcomes[size_t(position)] =
        TDeliveryOutcome{CvOutcomeKindNamed(outcome), ARecord[ReasonColumn], false};
}

} // namespace

int TRunHistory::DecidedCount() const
{
    return int(std::count_if(Outcomes.begin(), Outcomes.end(),
                             [](const auto& AOutcome) { return AOutcome.has_value(); }));
}

int TRunHistory::DeliveredCount() const
{
    return int(Positions(TOutcomeKind::Delivered).size());
}

int TRunHistory::FirstUndecided() const
{
    const auto first = std::find_if(Outcomes.begin(), Outcomes.end(),
                                    [](const auto& AOutcome) { return !AOutcome.has_value(); });
    return int(first - Outcomes.begin());
}

QSet<int> TRunHistory::DecidedPositions() const
{
    QSet<int> positions;
    for (size_t i = 0; i < Outcomes.size(); ++i)
        if (Outcomes[i])
            positions.insert(int(i));
    return positions;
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
    TAssigned assigned;
    for (const QStringList& record : WholeRecords(QDir(AFolder).filePath(TRunJournal::FileName)))
        Apply(record, history, assigned);
    return history;
}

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
        const std::pair<QString, int> key{match.captured(1), match.captured(2).toInt()};
        if (newest.isEmpty() || key > newestKey) {
            newest = QDir(ARunsFolder).filePath(name);
            newestKey = key;
        }
    }
    return newest;
}

QStringList CvRunFoldersNewestFirst(const QString& ARunsFolder)
{
    static const QRegularExpression runName(QStringLiteral("^(\\d{8}-\\d{6})(?:-(\\d+))?$"));
    std::vector<std::pair<std::pair<QString, int>, QString>> runs;
    const QDir runsFolder(ARunsFolder);
    for (const QString& name : runsFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = runName.match(name);
        if (match.hasMatch() &&
            QFile::exists(runsFolder.filePath(name + u'/' + TRunJournal::FileName)))
            runs.push_back(
                {{match.captured(1), match.captured(2).toInt()}, runsFolder.filePath(name)});
    }
    std::sort(runs.begin(), runs.end(),
              [](const auto& A, const auto& B) { return A.first > B.first; });
    QStringList folders;
    for (const auto& run : runs)
        folders << run.second;
    return folders;
}
