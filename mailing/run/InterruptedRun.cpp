#include "mailing/run/InterruptedRun.h"

#include "mailing/run/RunJournal.h"
#include "mailing/run/RunPlanner.h"
#include "mailing/run/RunRecord.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

namespace {

// A record that cannot be read leaves its message unknown; the journal alone may be what is
// damaged, and then the record still tells.
bool RecordReadable(const QString& AFolder)
{
    try {
        CvReadRunRecord(AFolder);
        return true;
    } catch (const ECvException&) {
        return false;
    }
}

} // namespace

bool CvIsInterrupted(const TRunHistory& AHistory)
{
    // A recipient waiting for its next try is still to be tried: left out, it would never be.
    return !AHistory.Ended && (AHistory.FirstUndecided() < int(AHistory.Outcomes.size()) ||
                               !AHistory.Deferrals.isEmpty());
}

QString CvRunStartedText(const TRunHistory& AHistory)
{
    const QString name = QDir(AHistory.Folder).dirName().left(15);
    const QDateTime started = QDateTime::fromString(name, QStringLiteral("yyyyMMdd-HHmmss"));
    return started.isValid() ? started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : name;
}

QString CvInterruptedRunText(const TRunHistory& AHistory)
{
    // A deferred recipient is still to go, so it is not counted as done.
    const qsizetype done =
        AHistory.DecidedCount() - AHistory.Positions(TOutcomeKind::Deferred).size();
    return QStringLiteral("The mailing run \"%1\" started %2 was interrupted after %3 of %4 "
                          "recipients.")
        .arg(AHistory.Record.Mail.Value(QStringLiteral("subject")), CvRunStartedText(AHistory))
        .arg(done)
        .arg(AHistory.Outcomes.size());
}

TRunPlan CvResumePreviewPlan(const TRunHistory& AHistory)
{
    TRunPlan plan;
    plan.Mail = AHistory.Record.Mail;
    plan.Body = AHistory.Record.Body;
    plan.First = AHistory.FirstUndecided();
    plan.Passes = int(AHistory.Outcomes.size());
    plan.Decided = AHistory.DecidedPositions();
    // The recipients left deferred get the message too: the question counts them.
    for (int position : AHistory.Positions(TOutcomeKind::Deferred)) {
        plan.Decided.remove(position);
        plan.First = std::min(plan.First, position);
    }
    plan.SentAddresses = CvSentAddresses(AHistory);
    return plan;
}

QList<TRunHistory> CvUnfinishedRunsOf(const QString& ARunsFolder, const TMailJob& AMail,
                                      const QStringList& ABody, const QStringList& ARecipients)
{
    QList<TRunHistory> runs;
    for (const QString& folder : CvRunFoldersNewestFirst(ARunsFolder)) {
        TRunHistory history = CvReadRunHistory(folder);
        if (history.Ended)
            continue;
        const bool unknown = !history.Unreadable.isEmpty() && !RecordReadable(folder);
        if (unknown || (CvSameMessage(history.Record, AMail, ABody) &&
                        history.Record.Recipients == ARecipients))
            runs << std::move(history);
    }
    return runs;
}

void CvEndWithoutResuming(const TRunHistory& AHistory)
{
    TRunJournal::Reopen(AHistory.Folder)
        ->Event(QStringLiteral("ended"), AHistory.Unreadable.isEmpty()
                                             ? QStringLiteral("not resumed")
                                             : QStringLiteral("cannot be resumed"));
}
