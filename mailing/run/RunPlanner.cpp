#include "mailing/run/RunPlanner.h"

#include "mailing/delivery/DeliveryFailure.h"
#include "mailing/job/AttachmentCheck.h"
#include "mailing/job/DeliveryAddresses.h"
#include "mailing/run/RunClock.h"
#include "mailing/run/RunJournal.h"
#include "platform/CvTextFile.h"

#include <algorithm>

namespace {

const QString MayHaveBeenDelivered =
    QStringLiteral("It may have been delivered before; it is not sent again.");

// A run is recorded before anything is sent; without its record it does not start.
std::shared_ptr<TRunJournal> NewJournal(const QString& ARunsFolder, TRunRecord ARecord,
                                        const TRunClock& AClock)
{
    if (ARunsFolder.isEmpty())
        throw ECvFileError(
            QStringLiteral("The data folder is unknown, so the run cannot be recorded."));
    ARecord.Route = CvWithoutSecrets(ARecord.Route);
    return TRunJournal::Create(ARunsFolder, ARecord, AClock.Now());
}

// The addresses a run sent to, or may have: its resumption sends none of them again.
QSet<QString> SentAddresses(const TRunHistory& AHistory, bool AWithMaybeDelivered)
{
    QSet<QString> sent;
    QList<TOutcomeKind> kinds{TOutcomeKind::Delivered};
    if (AWithMaybeDelivered)
        kinds << TOutcomeKind::Unknown;
    for (TOutcomeKind kind : kinds)
        for (int position : AHistory.Positions(kind))
            for (const QString& address :
                 CvEntryAddresses(AHistory.Record.Recipients[position]).value_or(QStringList()))
                sent.insert(address);
    return sent;
}

bool SameAccount(const TSmtpSettings& A, const TSmtpSettings& B)
{
    if (A.Authentication != B.Authentication || A.Host.compare(B.Host, Qt::CaseInsensitive) != 0 ||
        A.Username != B.Username)
        return false;
    return A.Authentication != TSmtpAuthentication::OAuth2 ||
           (A.OAuth.TokenUrl == B.OAuth.TokenUrl && A.OAuth.ClientId == B.OAuth.ClientId);
}

// A run whose record cannot be read whole would send blank mail, or to the wrong people.
void RefuseUnreadable(const TRunHistory& AHistory)
{
    if (!AHistory.Unreadable.isEmpty())
        throw ECvFileError(CvCannotResumeText(AHistory));
}

} // namespace

bool CvIsPersonalAttachment(const QString& APath)
{
    return APath.contains(QStringLiteral("{{"));
}

QStringList CvFixedAttachments(const QStringList& APaths)
{
    QStringList fixed;
    for (const QString& path : APaths)
        if (!CvIsPersonalAttachment(path))
            fixed << path;
    return fixed;
}

QStringList CvMissingAttachmentLines(const TMailJob& AMail, const TRouteSettings& ARoute)
{
    QStringList lines;
    if (ARoute.UseMapi)
        return lines;
    // A file whose file system does not answer is not said to be left out: the delivery tells
    // what becomes of it.
    for (const QString& path : CvCheckAttachments(CvFixedAttachments(AMail.Attachments())).Missing)
        lines << QStringLiteral("Attachment not found, sent without it: ") + path;
    return lines;
}

QStringList CvMaybeDeliveredLines(const TRunHistory& AHistory)
{
    QStringList lines;
    for (int position : AHistory.Positions(TOutcomeKind::Unknown))
        lines << AHistory.Record.Recipients[position] +
                     CvOutcomeLogText(TDeliveryOutcome::Skipped(MayHaveBeenDelivered));
    return lines;
}

TPlannedRun CvPlanNewRun(const TNewRun& ARun, const TRunClock& AClock)
{
    TPlannedRun run;
    TRunPlan& plan = run.Plan;
    plan.Mail = ARun.Mail;
    plan.Body = ARun.Body;
    plan.Passes = int(ARun.Recipients.size());
    if (ARun.RunsFolder)
        plan.Journal = NewJournal(*ARun.RunsFolder,
                                  {ARun.Mail, ARun.Body, ARun.Route, ARun.Recipients,
                                   ARun.DelaySeconds, ARun.Columns, ARun.Fields},
                                  AClock);
    plan.Preface = CvMissingAttachmentLines(ARun.Mail, ARun.Route);
    run.Recipients = ARun.Recipients;
    run.Columns = ARun.Columns;
    run.Fields = ARun.Fields;
    run.DelaySeconds = ARun.DelaySeconds;
    return run;
}

TPlannedRun CvPlanResumedRun(const TRunHistory& AHistory)
{
    RefuseUnreadable(AHistory);
    const TRunRecord& record = AHistory.Record;
    TPlannedRun run;
    TRunPlan& plan = run.Plan;
    plan.Mail = record.Mail;
    plan.Body = record.Body;
    plan.First = AHistory.FirstUndecided();
    plan.Passes = int(AHistory.Outcomes.size());
    plan.Decided = AHistory.DecidedPositions();
    plan.DeliveredBefore = AHistory.DeliveredCount();
    plan.SentAddresses = SentAddresses(AHistory, true);
    for (int position : AHistory.Positions(TOutcomeKind::Deferred)) {
        const TDeferralNote note = AHistory.Deferrals.value(position, {1, QDateTime()});
        plan.Deferred.push_back({position, std::max(note.Count, 1), note.Last,
                                 AHistory.Outcomes[size_t(position)]->Reason});
    }
    plan.Preface =
        CvMissingAttachmentLines(record.Mail, record.Route) + CvMaybeDeliveredLines(AHistory);
    plan.StartAt = record.StartAt;
    plan.Journal = TRunJournal::Reopen(AHistory.Folder);
    plan.Journal->Event(QStringLiteral("resumed"));
    run.Recipients = record.Recipients;
    run.Columns = record.Columns;
    run.Fields = record.Fields;
    run.Route = CvWithoutSecrets(record.Route);
    run.DelaySeconds = record.DelaySeconds;
    return run;
}

QSet<QString> CvSentAddresses(const TRunHistory& AHistory, bool AWithMaybeDelivered)
{
    return SentAddresses(AHistory, AWithMaybeDelivered);
}

namespace {

// What Retry Failed makes of the outcome of one recipient.
enum class TRetryClass { None, Retried, Refused, MaybeDelivered };

TRetryClass RetryClassOf(const std::optional<TDeliveryOutcome>& AOutcome)
{
    if (!AOutcome)
        return TRetryClass::None;
    if (AOutcome->Kind == TOutcomeKind::Unknown)
        return TRetryClass::MaybeDelivered;
    if (AOutcome->Kind == TOutcomeKind::Aborted || AOutcome->Kind == TOutcomeKind::Deferred ||
        (AOutcome->Kind == TOutcomeKind::Failed && !CvIsPermanentRefusal(*AOutcome)))
        return TRetryClass::Retried;
    if (AOutcome->Kind == TOutcomeKind::Failed)
        return TRetryClass::Refused;
    return TRetryClass::None;
}

} // namespace

TRetryScope CvRetryScope(const TRunHistory& AHistory)
{
    TRetryScope scope;
    for (size_t i = 0; i < AHistory.Outcomes.size(); ++i) {
        const QString& entry = AHistory.Record.Recipients[qsizetype(i)];
        switch (RetryClassOf(AHistory.Outcomes[i])) {
        case TRetryClass::MaybeDelivered:
            scope.MaybeDelivered << entry;
            break;
        case TRetryClass::Retried:
            scope.Retried << entry;
            break;
        case TRetryClass::Refused:
            ++scope.Refused;
            break;
        case TRetryClass::None:
            break;
        }
    }
    return scope;
}

QList<int> CvRetryPositions(const TRunHistory& AHistory, bool AWithMaybeDelivered)
{
    QList<int> positions;
    for (size_t i = 0; i < AHistory.Outcomes.size(); ++i) {
        const TRetryClass retry = RetryClassOf(AHistory.Outcomes[i]);
        if (retry == TRetryClass::Retried ||
            (AWithMaybeDelivered && retry == TRetryClass::MaybeDelivered))
            positions << int(i);
    }
    return positions;
}

QList<int> CvRestPositions(const TRunHistory& AHistory)
{
    QList<int> positions;
    for (size_t i = 0; i < AHistory.Outcomes.size(); ++i)
        if (!AHistory.Outcomes[i])
            positions << int(i);
    return positions;
}

QStringList CvRestOf(const TRunHistory& AHistory)
{
    return CvRecordRecipients(AHistory.Record, CvRestPositions(AHistory)).Entries();
}

TFixedRecipients CvRecordRecipients(const TRunRecord& ARecord, const QList<int>& APositions)
{
    QStringList entries;
    QList<QStringList> fields;
    for (int position : APositions) {
        entries << ARecord.Recipients.value(position);
        if (!ARecord.Columns.isEmpty())
            fields << ARecord.Fields.value(position);
    }
    return TFixedRecipients(entries, ARecord.Columns, fields);
}

TFixedRecipients CvRecordRecipients(const TRunRecord& ARecord)
{
    return TFixedRecipients(ARecord.Recipients, ARecord.Columns, ARecord.Fields);
}

namespace {

// AMail's lines without "to", names in lower case, in one order: a record read back lists its
// lines in the record's order, not in the order the session made them.
QStringList MessageLines(TMailJob AMail)
{
    AMail.SetValue(QStringLiteral("to"), QString());
    QStringList lines = AMail.Lines();
    for (QString& line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            line = line.left(equals).toLower() + line.mid(equals);
    }
    lines.sort();
    return lines;
}

} // namespace

bool CvSameMessage(const TRunRecord& ARecord, const TMailJob& AMail, const QStringList& ABody)
{
    return ARecord.Body == ABody && MessageLines(ARecord.Mail) == MessageLines(AMail);
}

std::optional<TRunHistory> CvNewestRunOf(const QString& ARunsFolder, const TMailJob& AMail,
                                         const QStringList& ABody)
{
    for (const QString& folder : CvRunFoldersNewestFirst(ARunsFolder)) {
        // The record alone tells the message; the journal is read for the one that matches.
        TRunRecord record;
        try {
            record = CvReadRunRecord(folder);
        } catch (const ECvException&) {
            continue;
        }
        if (CvSameMessage(record, AMail, ABody))
            return CvReadRunHistory(folder);
    }
    return std::nullopt;
}

std::optional<TRunHistory> CvRunToFollowUp(const QString& ARunsFolder, const TMailJob& AMail,
                                           const QStringList& ABody)
{
    if (std::optional<TRunHistory> run = CvNewestRunOf(ARunsFolder, AMail, ABody))
        return run;
    const QString newest = CvNewestRunFolder(ARunsFolder);
    if (newest.isEmpty())
        return std::nullopt;
    return CvReadRunHistory(newest);
}

namespace {

// A new run of AHistory's message over the recipients at APositions of its list, with their
// fields, recorded in a folder of its own.
TPlannedRun PlanFollowUp(const TRunHistory& AHistory, const QList<int>& APositions,
                         const TRouteSettings& ARoute, int ADelaySeconds,
                         const QString& ARunsFolder, const TRunClock& AClock)
{
    RefuseUnreadable(AHistory);
    const TFixedRecipients recipients = CvRecordRecipients(AHistory.Record, APositions);
    TPlannedRun run;
    TRunPlan& plan = run.Plan;
    plan.Mail = AHistory.Record.Mail;
    plan.Body = AHistory.Record.Body;
    plan.Passes = recipients.Count();
    plan.Preface = CvMissingAttachmentLines(plan.Mail, ARoute);
    run.Recipients = recipients.Entries();
    run.Columns = recipients.Columns();
    run.Fields = recipients.Fields();
    run.DelaySeconds = ADelaySeconds;
    plan.Journal = NewJournal(
        ARunsFolder,
        {plan.Mail, plan.Body, ARoute, run.Recipients, ADelaySeconds, run.Columns, run.Fields},
        AClock);
    return run;
}

} // namespace

TPlannedRun CvPlanRetryFailed(const TRunHistory& AHistory, const TRouteSettings& ARoute,
                              int ADelaySeconds, const QString& ARunsFolder,
                              const TRunClock& AClock, bool AWithMaybeDelivered)
{
    // In the list's order, as the first run went.
    TPlannedRun run = PlanFollowUp(AHistory, CvRetryPositions(AHistory, AWithMaybeDelivered),
                                   ARoute, ADelaySeconds, ARunsFolder, AClock);
    if (!AWithMaybeDelivered)
        run.Plan.Preface << CvMaybeDeliveredLines(AHistory);
    run.Plan.SentAddresses = SentAddresses(AHistory, !AWithMaybeDelivered);
    return run;
}

TPlannedRun CvPlanRest(const TRunHistory& AHistory, const TRouteSettings& ARoute, int ADelaySeconds,
                       const QString& ARunsFolder, const TRunClock& AClock)
{
    TPlannedRun run = PlanFollowUp(AHistory, CvRestPositions(AHistory), ARoute, ADelaySeconds,
                                   ARunsFolder, AClock);
    run.Plan.SentAddresses = SentAddresses(AHistory, true);
    return run;
}

void CvPlanSendingLimits(TRunPlan& VPlan, const TSendingLimits& ALimits,
                         const TRouteSettings& ARoute, const QString& ARunsFolder,
                         const TRunClock& AClock)
{
    VPlan.Limits = ALimits;
    VPlan.SentBefore.clear();
    if (ALimits.Any())
        VPlan.SentBefore =
            CvAccountSendTimes(ARunsFolder, ARoute, AClock.Now().addMSecs(-LimitWindowLongestMs));
}

void CvScheduleStart(TRunPlan& VPlan, const QDateTime& AStartAt)
{
    VPlan.StartAt = AStartAt;
    if (VPlan.Journal)
        CvRecordStartAt(VPlan.Journal->Folder(), AStartAt);
}

TRouteSettings CvRouteWithSecrets(TRouteSettings ARecorded, const TRouteSettings& ACurrent)
{
    ARecorded = CvWithoutSecrets(ARecorded);
    if (ARecorded.UseMapi || !SameAccount(ARecorded.Smtp, ACurrent.Smtp))
        return ARecorded;
    ARecorded.Smtp.Password = ACurrent.Smtp.Password;
    ARecorded.Smtp.OAuth.ClientSecret = ACurrent.Smtp.OAuth.ClientSecret;
    ARecorded.Smtp.OAuth.RefreshToken = ACurrent.Smtp.OAuth.RefreshToken;
    return ARecorded;
}
