#include "mailing/run/RunPlanner.h"

#include "mailing/delivery/DeliveryFailure.h"
#include "mailing/job/AttachmentCheck.h"
#include "mailing/job/DeliveryAddresses.h"
#include "mailing/run/RunClock.h"
#include "mailing/run/RunJournal.h"
#include "platform/CvTextFile.h"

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

QStringList CvMissingAttachmentLines(const TMailJob& AMail, const TRouteSettings& ARoute)
{
    QStringList lines;
    if (ARoute.UseMapi)
        return lines;
    // A file whose file system does not answer is not said to be left out: the delivery tells
    // what becomes of it.
    for (const QString& path : CvCheckAttachments(AMail.Attachments()).Missing)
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
        plan.Journal = NewJournal(
            *ARun.RunsFolder,
            {ARun.Mail, ARun.Body, ARun.Route, ARun.Recipients, ARun.DelaySeconds}, AClock);
    plan.Preface = CvMissingAttachmentLines(ARun.Mail, ARun.Route);
    run.Recipients = ARun.Recipients;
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
    plan.Preface =
        CvMissingAttachmentLines(record.Mail, record.Route) + CvMaybeDeliveredLines(AHistory);
    plan.Journal = TRunJournal::Reopen(AHistory.Folder);
    plan.Journal->Event(QStringLiteral("resumed"));
    run.Recipients = record.Recipients;
    run.Route = CvWithoutSecrets(record.Route);
    run.DelaySeconds = record.DelaySeconds;
    return run;
}

QSet<QString> CvSentAddresses(const TRunHistory& AHistory, bool AWithMaybeDelivered)
{
    return SentAddresses(AHistory, AWithMaybeDelivered);
}

TRetryScope CvRetryScope(const TRunHistory& AHistory)
{
    TRetryScope scope;
    for (size_t i = 0; i < AHistory.Outcomes.size(); ++i) {
        const auto& outcome = AHistory.Outcomes[i];
        const QString& entry = AHistory.Record.Recipients[qsizetype(i)];
        if (!outcome)
            continue;
        if (outcome->Kind == TOutcomeKind::Unknown)
            scope.MaybeDelivered << entry;
        else if (outcome->Kind == TOutcomeKind::Aborted ||
                 (outcome->Kind == TOutcomeKind::Failed && !CvIsPermanentRefusal(*outcome)))
            scope.Retried << entry;
        else if (outcome->Kind == TOutcomeKind::Failed)
            ++scope.Refused;
    }
    return scope;
}

QStringList CvRestOf(const TRunHistory& AHistory)
{
    QStringList rest;
    for (size_t i = 0; i < AHistory.Outcomes.size(); ++i)
        if (!AHistory.Outcomes[i])
            rest << AHistory.Record.Recipients[qsizetype(i)];
    return rest;
}

bool CvSameMessage(const TRunRecord& ARecord, const TMailJob& AMail, const QStringList& ABody)
{
    TMailJob recorded = ARecord.Mail;
    recorded.SetValue(QStringLiteral("to"), QString());
    TMailJob mail = AMail;
    mail.SetValue(QStringLiteral("to"), QString());
    return recorded.Lines() == mail.Lines() && ARecord.Body == ABody;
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

// A new run of AHistory's message over AEntries, recorded in a folder of its own.
TPlannedRun PlanFollowUp(const TRunHistory& AHistory, const QStringList& AEntries,
                         const TRouteSettings& ARoute, int ADelaySeconds,
                         const QString& ARunsFolder, const TRunClock& AClock)
{
    RefuseUnreadable(AHistory);
    TPlannedRun run;
    TRunPlan& plan = run.Plan;
    plan.Mail = AHistory.Record.Mail;
    plan.Body = AHistory.Record.Body;
    plan.Passes = int(AEntries.size());
    plan.Preface = CvMissingAttachmentLines(plan.Mail, ARoute);
    plan.Journal =
        NewJournal(ARunsFolder, {plan.Mail, plan.Body, ARoute, AEntries, ADelaySeconds}, AClock);
    run.Recipients = AEntries;
    run.DelaySeconds = ADelaySeconds;
    return run;
}

} // namespace

TPlannedRun CvPlanRetryFailed(const TRunHistory& AHistory, const TRouteSettings& ARoute,
                              int ADelaySeconds, const QString& ARunsFolder,
                              const TRunClock& AClock, bool AWithMaybeDelivered)
{
    const TRetryScope scope = CvRetryScope(AHistory);
    QStringList entries = scope.Retried;
    if (AWithMaybeDelivered) {
        // In the list's order, as the first run went.
        entries.clear();
        for (const QString& entry : AHistory.Record.Recipients)
            if (scope.Retried.contains(entry) || scope.MaybeDelivered.contains(entry))
                if (!entries.contains(entry))
                    entries << entry;
    }
    TPlannedRun run = PlanFollowUp(AHistory, entries, ARoute, ADelaySeconds, ARunsFolder, AClock);
    if (!AWithMaybeDelivered)
        run.Plan.Preface << CvMaybeDeliveredLines(AHistory);
    run.Plan.SentAddresses = SentAddresses(AHistory, !AWithMaybeDelivered);
    return run;
}

TPlannedRun CvPlanRest(const TRunHistory& AHistory, const TRouteSettings& ARoute, int ADelaySeconds,
                       const QString& ARunsFolder, const TRunClock& AClock)
{
    TPlannedRun run =
        PlanFollowUp(AHistory, CvRestOf(AHistory), ARoute, ADelaySeconds, ARunsFolder, AClock);
    run.Plan.SentAddresses = SentAddresses(AHistory, true);
    return run;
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
