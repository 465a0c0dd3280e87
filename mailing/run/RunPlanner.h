#pragma once
// The plans of the runs a front end starts, so that the window and the command line apply the
// same rules: a new run over a list, an interrupted run resumed from its folder, and Retry Failed
// over the recipients the last run did not reach. A plan is the engine's TRunPlan (positions,
// journal, the lines logged before the first delivery) with what the caller must hand the engine
// beside it: the fixed list with the fields of its entries, the route and the delay of the run.
// The fields go with their entries into every plan (a resumed run, Retry Failed, Send to the
// Rest take them from the run's record), so that each recipient's message is filled alike in
// every part of a mailing.
//
// Lines before the first delivery: on the SMTP route, "Attachment not found, sent without it:
// <path>" for each attachment whose file is not there (the mail program refuses such a message
// instead, so it gets none; a file whose file system does not answer within a glance,
// CvCheckAttachments, gets none either: its delivery says what became of it); for a resumed or
// retried run, "<entry> skipped. It may have been delivered before; it is not sent again." for each
// recipient whose delivery may have arrived.
//
// Secrets: a route given here may carry its password and sign-in in memory; the run record gets
// them scrubbed (CvWithoutSecrets). The route of a resumed run comes from its record, without
// secrets; CvRouteWithSecrets gives it those of the current settings when they are for the same
// account.
//
// Errors: ECvFileError when a journal cannot be made or reopened, or a runs folder is needed and
// unknown; nothing is recorded then and no run may start. The history is the caller's reading of
// a run folder (untrusted, already checked by CvReadRunHistory); one that is Unreadable is
// neither resumed nor retried (ECvFileError with CvCannotResumeText). Main thread or any other: no
// state is kept here.

#include "mailing/run/MailingRun.h"
#include "mailing/run/RecipientSource.h"
#include "mailing/run/RunHistory.h"

#include <QStringList>

#include <optional>

class TRunClock;

struct TPlannedRun {
    TRunPlan Plan;
    // The list the run goes over, fixed at its start (the caller's list may be edited during the
    // run: TSessionRecipients then tells the run which entries were removed).
    QStringList Recipients;
    // The list's field columns and, for each of Recipients, its values; empty without fields.
    QStringList Columns{};
    QList<QStringList> Fields{};
    // The route the run must deliver on, without its secrets; none: the caller's current route,
    // read at each delivery as for every new run.
    std::optional<TRouteSettings> Route;
    // The delay between two deliveries this run was planned with (the record's, when resumed).
    int DelaySeconds = RecordDefaultDelaySeconds;
};

// What a new run is made of, as the user composed it.
struct TNewRun {
    TMailJob Mail; // sender, subject, attachments; no "to"
    QStringList Body;
    TRouteSettings Route; // the route of its first delivery; may carry secrets
    QStringList Recipients;
    int DelaySeconds = RecordDefaultDelaySeconds;
    // Where its folder goes; none: the run keeps no journal (the command line without --journal).
    // An empty folder is one that is unknown: ECvFileError, the run is not started.
    std::optional<QString> RunsFolder;
    // The list's field columns and, for each of Recipients, its values; empty without fields.
    QStringList Columns{};
    QList<QStringList> Fields{};
};

// A new run over ARun's list from its first entry; the journal's folder is named after
// AClock.Now().
TPlannedRun CvPlanNewRun(const TNewRun& ARun, const TRunClock& AClock);

// The run of AHistory goes on in its own folder (reopened, with a "resumed" event), with its own
// job, list, route and delay, from the first recipient without an outcome, leaving out every
// recipient whose outcome is known; deferred recipients keep their deferrals and are tried again
// when their time comes (TRunPlan::Deferred), and its recorded start time (TRunPlan::StartAt:
// a time that has passed starts at once). The retry intervals are the caller's to set.
TPlannedRun CvPlanResumedRun(const TRunHistory& AHistory);

// Who Retry Failed covers in AHistory: Retried, the failures that can pass (4xx, connection, TLS,
// time-outs, the mail program's failures), the aborted deliveries and those still deferred, in list
// order; Refused, the number refused for good (CvIsPermanentRefusal), left out; MaybeDelivered,
// those that may have arrived, retried only when the user says so.
struct TRetryScope {
    QStringList Retried;
    int Refused = 0;
    QStringList MaybeDelivered;
};
TRetryScope CvRetryScope(const TRunHistory& AHistory);

// A new run, recorded in a new folder under ARunsFolder, over the Retried recipients of AHistory
// (and its MaybeDelivered ones with AWithMaybeDelivered, all in list order), with AHistory's job
// on ARoute (the settings may have been mended since) and ADelaySeconds; without
// AWithMaybeDelivered those are listed as skipped. Addresses AHistory delivered to are not sent
// to again.
TPlannedRun CvPlanRetryFailed(const TRunHistory& AHistory, const TRouteSettings& ARoute,
                              int ADelaySeconds, const QString& ARunsFolder,
                              const TRunClock& AClock, bool AWithMaybeDelivered = false);

// The entries of AHistory that have no outcome (never tried: the run was aborted, or not
// resumed), in list order.
QStringList CvRestOf(const TRunHistory& AHistory);
// Their positions in AHistory's list.
QList<int> CvRestPositions(const TRunHistory& AHistory);
// The positions of AHistory's list that Retry Failed goes over (CvRetryScope's Retried, and its
// MaybeDelivered with AWithMaybeDelivered), in list order.
QList<int> CvRetryPositions(const TRunHistory& AHistory, bool AWithMaybeDelivered = false);
// The entries at APositions of ARecord's list with their fields, in that order: the list a
// follow-up run over those positions goes over.
TFixedRecipients CvRecordRecipients(const TRunRecord& ARecord, const QList<int>& APositions);
// The whole list of ARecord with its fields.
TFixedRecipients CvRecordRecipients(const TRunRecord& ARecord);
// "Send to the Rest": a new run like CvPlanRetryFailed over CvRestOf(AHistory).
TPlannedRun CvPlanRest(const TRunHistory& AHistory, const TRouteSettings& ARoute, int ADelaySeconds,
                       const QString& ARunsFolder, const TRunClock& AClock);

// The addresses AHistory delivered to (and, with AWithMaybeDelivered, those that may have
// arrived), as a follow-up run leaves them out.
QSet<QString> CvSentAddresses(const TRunHistory& AHistory, bool AWithMaybeDelivered = true);

// Whether ARecord's message is AMail (sender, subject, attachments; "to" not counted) with ABody.
bool CvSameMessage(const TRunRecord& ARecord, const TMailJob& AMail, const QStringList& ABody);

// The newest run under ARunsFolder of AMail with ABody (CvSameMessage); none when no run is of
// that message. A folder whose record cannot be read is of no message.
std::optional<TRunHistory> CvNewestRunOf(const QString& ARunsFolder, const TMailJob& AMail,
                                         const QStringList& ABody);
// The run Retry Failed and Send to the Rest follow up: the newest run of AMail with ABody (the
// message composed now), else the newest run of any message; none when there is no run.
std::optional<TRunHistory> CvRunToFollowUp(const QString& ARunsFolder, const TMailJob& AMail,
                                           const QStringList& ABody);

// The recorded route ARecorded with the secrets of ACurrent (the settings as they are now) when
// both are the same account: the same login method, server (letter case ignored) and user name,
// and for OAuth 2.0 the same token endpoint and client ID. Otherwise ARecorded stays without
// them: a secret never goes to a server it was not given for.
TRouteSettings CvRouteWithSecrets(TRouteSettings ARecorded, const TRouteSettings& ACurrent);

// Gives VPlan the sending limits ALimits of ARoute's account and what that account sent in the
// last day by the journals under ARunsFolder (CvAccountSendTimes; none without a folder), as of
// AClock's time.
void CvPlanSendingLimits(TRunPlan& VPlan, const TSendingLimits& ALimits,
                         const TRouteSettings& ARoute, const QString& ARunsFolder,
                         const TRunClock& AClock);

// Gives VPlan the start time AStartAt (invalid: at once) and records it with the run, so that a
// restart keeps the schedule. Throws ECvIniFileError when the record cannot be written.
void CvScheduleStart(TRunPlan& VPlan, const QDateTime& AStartAt);

// Whether an attachment path is filled for each recipient (it holds a placeholder, MailMerge.h):
// such a path names no file before the run; the recipient whose file is missing fails instead.
bool CvIsPersonalAttachment(const QString& APath);
// The paths of APaths that are not personal, in order.
QStringList CvFixedAttachments(const QStringList& APaths);
// The "Attachment not found, sent without it: <path>" lines of AMail on ARoute (paths without a
// placeholder only).
QStringList CvMissingAttachmentLines(const TMailJob& AMail, const TRouteSettings& ARoute);
// The "... skipped. It may have been delivered before; ..." lines of AHistory, in list order.
QStringList CvMaybeDeliveredLines(const TRunHistory& AHistory);
