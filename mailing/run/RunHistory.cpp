#include "mailing/run/RunHistory.h"

#include "mailing/run/RunJournal.h"
#include "mailing/text/CsvRecord.h"
#include "mailing/text/DateTimeText.h"
#include "platform/CvTextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QRegularExpression>

#include <algorithm>

namespace {

enum Column { TimeColumn, IndexColumn, RecipientColumn, OutcomeColumn, ReasonColumn, Columns };

// A journal record begins with its time stamp (ISO 8601, as the journal writes it) at the
// start of a line.
bool StartsRecord(QStringView AText, qsizetype AAt)
{
    static const QRegularExpression stamp(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(?:Z|[+-]\\d\\d:\\d\\d)?,"));
    return stamp
        .match(AText, AAt, QRegularExpression::NormalMatch,
               QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

// Where the first line after AFrom that starts a record begins; the text's size when none does.
qsizetype NextRecordStart(QStringView AText, qsizetype AFrom)
{
    for (qsizetype at = AFrom; at < AText.size(); ++at)
        if ((AText[at] == u'\n' || AText[at] == u'\r') && StartsRecord(AText, at + 1))
            return at + 1;
    return AText.size();
}

struct TJournalRecord {
    QStringList Fields;
    bool Whole = false; // read completely
};

// The journal's records after its header. A record cut short (a full disk, a power cut) that
// left a double quote open would swallow every later record into its field: the reader goes on
// at the next line that starts a record instead and keeps the cut one, as far as it goes, as a
// record that is not whole.
QList<TJournalRecord> JournalRecords(const QString& AText)
{
    QList<TJournalRecord> records;
    const QStringView text(AText);
    qsizetype at = CvParseCsvRecord(text, 0).End; // the header
    while (at < text.size()) {
        const TCsvRecordRead read = CvParseCsvRecord(text, at);
        if (read.Whole) {
            records.push_back({read.Fields, true});
            at = read.End;
            continue;
        }
        const qsizetype next = NextRecordStart(text, at);
        records.push_back({CvParseCsvRecord(text.first(next), at).Fields, false});
        at = next;
    }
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

const QString UnreadableRecord =
    QStringLiteral("The journal's record of this delivery cannot be read.");

// A record that cannot be read whole (cut short, damaged) may be the outcome of a delivery that
// reached its recipient: the recipient it names, by its index where what is left of its
// recipient field fits, else by the recipient, counts as Unknown unless known already.
void ApplyUnreadable(const QStringList& AFields, TRunHistory& VHistory)
{
    const QStringList& list = VHistory.Record.Recipients;
    bool ok = false;
    const int index = AFields.value(IndexColumn).toInt(&ok);
    const QString recipient = AFields.value(RecipientColumn).trimmed();
    int position = -1;
    if (ok && index >= 0 && index < list.size() && list[index].startsWith(recipient))
        position = index;
    else if (!recipient.isEmpty())
        position = int(list.indexOf(recipient));
    if (position >= 0 && !VHistory.Outcomes[size_t(position)])
        VHistory.Outcomes[size_t(position)] = TDeliveryOutcome::Unknown(UnreadableRecord);
}

// What reading a journal keeps from one record to the next.
struct TReading {
    TAssigned Assigned;
    // The position of the last outcome recorded; -1 before the first.
    int LastOutcome = -1;
};

// A pause for a failure that would fail every recipient alike: Continue tries that recipient
// again, so a run resumed from this pause does too (its failure is no answer about it).
void ApplyPause(const QString& AReason, const TReading& AReading, TRunHistory& VHistory)
{
    if (AReading.LastOutcome < 0)
        return;
    std::optional<TDeliveryOutcome>& last = VHistory.Outcomes[size_t(AReading.LastOutcome)];
    if (last && last->Kind == TOutcomeKind::Failed && last->Reason == AReason)
        last.reset();
}

void Apply(const TJournalRecord& ARecord, TRunHistory& VHistory, TReading& VReading)
{
    const QStringList& fields = ARecord.Fields;
    if (!ARecord.Whole || fields.size() != Columns) {
        ApplyUnreadable(fields, VHistory);
        return;
    }
    const QString& outcome = fields[OutcomeColumn];
    if (outcome == QLatin1String("ended")) {
        VHistory.Ended = true;
        return;
    }
    if (fields[IndexColumn].isEmpty() && fields[RecipientColumn].isEmpty()) {
        // A run event: paused, continued, resumed.
        if (outcome == QLatin1String("paused"))
            ApplyPause(fields[ReasonColumn], VReading, VHistory);
        return;
    }
    // An index that is no number still leaves the recipient to go by.
    bool ok = false;
    const int index = fields[IndexColumn].toInt(&ok);
    const int position =
        PositionOf(VHistory, ok ? index : -1, fields[RecipientColumn], VReading.Assigned);
    if (position < 0)
        return;
    VReading.LastOutcome = position;
    if (outcome == QLatin1String("started")) {
        VHistory.Outcomes[size_t(position)] = TDeliveryOutcome::Unknown(
            QStringLiteral("The program ended while this delivery was under way."));
        return;
    }
    const TOutcomeKind kind = CvOutcomeKindNamed(outcome);
    VHistory.Outcomes[size_t(position)] = TDeliveryOutcome{kind, fields[ReasonColumn], false};
    if (kind != TOutcomeKind::Deferred) {
        VHistory.Deferrals.remove(position);
        return;
    }
    TDeferralNote& note = VHistory.Deferrals[position];
    ++note.Count;
    note.Last = QDateTime::fromString(fields[TimeColumn], Qt::ISODate);
}

// Runs ARead; the first file that cannot be read is the history's reason.
template <typename F> void NoteUnreadable(TRunHistory& VHistory, F&& ARead)
{
    try {
        ARead();
    } catch (const ECvFileError& AError) {
        if (VHistory.Unreadable.isEmpty())
            VHistory.Unreadable = AError.Message();
    }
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
    // The journal is read even without the record: it still tells whether the run ended.
    QString journal;
    NoteUnreadable(history, [&] { history.Record = CvReadRunRecord(AFolder); });
    NoteUnreadable(history, [&] {
        journal = QString::fromUtf8(CvReadRunFile(AFolder, TRunJournal::FileName));
    });
    history.Outcomes.resize(size_t(history.Record.Recipients.size()));
    TReading reading;
    for (const TJournalRecord& record : JournalRecords(journal))
        Apply(record, history, reading);
    return history;
}

QString CvCannotResumeText(const TRunHistory& AHistory)
{
    const QString name = QFileInfo(AHistory.Folder).fileName().left(15);
    const QDateTime start = QDateTime::fromString(name, QStringLiteral("yyyyMMdd-HHmmss"));
    return QStringLiteral("The interrupted run of %1 cannot be resumed: %2.")
        .arg(start.isValid() ? LogTimeStamp(start) : name, AHistory.Unreadable);
}

QString CvNewestRunFolder(const QString& ARunsFolder)
{
    return CvRunFoldersNewestFirst(ARunsFolder).value(0);
}

QStringList CvRunFoldersNewestFirst(const QString& ARunsFolder)
{
    static const QRegularExpression runName(QStringLiteral("^(\\d{8}-\\d{6})(?:-(\\d+))?$"));
    std::vector<std::pair<std::pair<QString, int>, QString>> runs;
    const QDir runsFolder(ARunsFolder);
    for (const QString& name : runsFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = runName.match(name);
        if (match.hasMatch() &&
            QFile::exists(runsFolder.filePath(name + u'/' + TRunJournal::FileName)) &&
            !TRunJournal::InUse(runsFolder.filePath(name)))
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
