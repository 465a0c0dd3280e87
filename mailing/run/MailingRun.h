#pragma once
// The mailing run as an engine below the window: it delivers one composed message to each
// recipient of a list, in list order, with a delay between two deliveries, and reports what it
// does through signals (position, log lines, state) so that the window, or the command line,
// only shows it.
//
// It lives on the thread that made it (the window's) and runs as a state machine on timers:
// Delivering (a delivery under way on the worker thread), Waiting (the delay between two),
// Paused (by the user, or on a fatal failure), Ending (an abort waits for the delivery under way
// to give up, which takes moments), Idle. That thread never blocks on a server.
//
// Reading: the recipient at each turn from the recipient source, which holds the run's own list
// as it was at the start (an entry the source reports removed is skipped); the position shown
// and the summary count that list.
//
// Mail merge: the plan's message is a template (MailMerge.h), read once at the start of the run;
// at each recipient's turn it is filled from the entry and its fields (the source's FieldsAt),
// on this thread, and the delivery carries the recipient's own attachment paths. A message
// without placeholders goes out exactly as composed. The delay at every check and the route at
// every delivery come through the hooks given at construction, so edits during a wait apply as they
// are made.
//
// One message per address: an entry that is no e-mail address, or whose address (letter case
// ignored, the display name not counted) this run already sent to or may have, is skipped with
// a log line and a "skipped" record; no wait is spent on it.
//
// Outcomes and the pause: a fatal failure (DeliveryOutcome.h) pauses the run before the next
// recipient, if there is one, and logs "Paused: <reason>"; Continue then tries the same recipient
// again. When MissingFilesPauseCount recipients in a row failed for want of their own attachment
// file (PersonalAttachments.h), the run pauses too, with "Paused: The attachment files of 5
// recipients in a row were not found."; Continue then goes on with the next recipient. Abort
// ends the run at any moment: during a wait or a pause at once, during a delivery as soon as its
// connection is closed (within 0.2 s; the outcome is then "aborted", or "unknown" when the message
// had already left in full). Interrupt (the program is ending) does the same without marking the
// run as ended in its journal, so that it can be resumed at the next start.
//
// Deferrals: an outcome Deferred (DeliveryOutcome.h: 450, 451, 452 for the recipient or the
// message) logs "<entry> deferred. <reply>. Trying again at <time>." and the run goes on with the
// others; the recipient is tried again RetryIntervalsSeconds[0] after its first deferral,
// [1] after its second and so on, each try in the delay's turn like any delivery. A deferral
// after the last interval is a failure with its reason. The run ends only when no deferred
// recipient is left (it waits for the next try when the list is done) or on Abort; the journal
// records each deferral, so that a resumed run (the plan's Deferred) keeps them.
//
// Sending limits: before each delivery the run counts what the account sent in the window before
// (the plan's SentBefore, from the journals of all runs, and this run's own deliveries); when a
// limit is reached it waits (SendingLimits.h), logs "Waiting until <time>: at most <N> messages
// per <minute|hour|day>." once per wait, says it through WaitNotice, and goes on by itself when
// the window has room; the delay applies as well. Pause, Abort and Interrupt work in that wait as
// in any.
//
// Scheduled start: with the plan's StartAt ahead, the run logs "Starting at <time>." (also through
// WaitNotice) and waits in Waiting until then before its first delivery; Abort ends it as any
// wait.
//
// Connections: a pause, the end of the run, a failure and a wait longer than 60 s tell the
// deliverer to end a connection it keeps for the next delivery (TDeliverer::EndConnection).
//
// Time: every stamp, wait, delay check and abort grace goes through the run's clock (RunClock.h),
// the system's unless one is given, which must then outlive the run.
//
// Errors: reading a recipient position that no longer exists, a deliverer that throws (a port
// that is no number) and a journal that cannot be written end the run at once with RunError; the
// closing lines are not written then.

#include "mailing/delivery/DeliveryOutcome.h"
#include "mailing/job/MailMerge.h"
#include "mailing/run/DeliveryWorker.h"
#include "mailing/run/RunClock.h"
#include "mailing/run/RunJournal.h"
#include "mailing/run/SendingLimits.h"
#include "mailing/settings/SendingPace.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TRecipientSource;

// A recipient deferred before (a resumed run): Count deferrals in a row, the last at Since.
struct TRunDeferral {
    int Position = 0;
    int Count = 1;
    QDateTime Since;
    QString Reason;
};

struct TRunPlan {
    TMailJob Mail; // a template (MailMerge.h); its "to" is set at each turn
    QStringList Body;
    // Positions First to Passes - 1 are delivered; Passes is the number of entries at the start.
    int First = 0;
    int Passes = 0;
    // Positions not to deliver, whose outcome a resumed run already knows.
    QSet<int> Decided;
    // Deliveries this run made before (a resumed run).
    int DeliveredBefore = 0;
    // Addresses (CvEntryAddresses) this run already sent to (a resumed run); an entry with one
    // of them is skipped, and each delivery adds its own.
    QSet<QString> SentAddresses;
    // Off only for a run that repeats one entry on purpose (corvelle-deliver --count).
    bool OneMessagePerAddress = true;
    // Deferred recipients waiting for their next try (a resumed run); their positions are also in
    // Decided.
    QList<TRunDeferral> Deferred;
    // Seconds from a recipient's n-th deferral to its next try; a deferral beyond the last is a
    // failure.
    QList<int> RetryIntervalsSeconds = CvDefaultRetryIntervals();
    // The account's sending limits, and the times (oldest first) it sent a message within the
    // last day before this run started (CvAccountSendTimes).
    TSendingLimits Limits;
    QList<QDateTime> SentBefore;
    // No delivery before this moment; invalid: at once.
    QDateTime StartAt;
    // Addresses (CvEntryAddresses' lower case) of the do-not-send list: an entry with one of
    // them is skipped, also in a resumed or retried run.
    QSet<QString> DoNotSend;
    // Texts logged before the first delivery (what a resumed run does not send again).
    QStringList Preface;
    // Where the run is recorded; none for a run without a journal.
    std::shared_ptr<TRunJournal> Journal;
};

class TMailingRun : public QObject {
    Q_OBJECT

public:
    enum class TState { Idle, Delivering, Waiting, Paused, Ending };
    enum class TEnd { Completed, Aborted, Interrupted, Failed };

    // This many recipients in a row without their own attachment file pause the run.
    static constexpr int MissingFilesPauseCount = 5;

    struct THooks {
        std::function<int()> DelaySeconds;
        std::function<TRouteSettings()> Route;
    };

    // ADeliverer and ARecipients must outlive the run; ADeliverer is called on the worker thread.
    TMailingRun(TDeliverer& ADeliverer, const TRecipientSource& ARecipients, THooks AHooks,
                QObject* AParent = nullptr);
    // The same on AClock, which must outlive the run.
    TMailingRun(TDeliverer& ADeliverer, const TRecipientSource& ARecipients, THooks AHooks,
                TRunClock& AClock, QObject* AParent = nullptr);
    ~TMailingRun() override;

    // Starts a run; only while Idle (otherwise nothing happens and false is returned).
    bool Start(TRunPlan APlan);
    void Pause();
    // Continues a paused run; after a fatal failure the same recipient is tried again first.
    void Continue();
    void Abort();
    void Interrupt();

    TState State() const { return FState; }
    bool Active() const { return FState != TState::Idle; }
    bool Paused() const { return FState == TState::Paused; }
    // Paused on a fatal failure, or on recipients in a row without their attachment files.
    bool PausedOnFailure() const
    {
        return FState == TState::Paused && FPauseCause != TPauseCause::None;
    }
    // Pause was asked for during a delivery: the run pauses once it has reported.
    bool PauseRequested() const;
    int Delivered() const { return FDelivered; }
    // The clock the run keeps its time by (for the planner's journal folder name).
    const TRunClock& Clock() const { return FClock; }
    // The journal folder of the current or last run; empty without one.
    QString JournalFolder() const { return FJournalFolder; }

signals:
    void StateChanged(TMailingRun::TState AState);
    // The recipient at APosition (from 0) is being delivered; ACount entries are listed now.
    void PositionChanged(int APosition, int ACount);
    // A line for the log, with its time stamp; AEntry is the recipient entry the line is about,
    // empty for a line about the run.
    void LogLine(const QString& AText, const QString& AEntry);
    void Ended(TMailingRun::TEnd AHow);
    void RunError(const QString& AMessage);
    // The run waits for a sending limit (the text of its log line), or no longer (empty).
    void WaitNotice(const QString& AText);

private:
    TMailingRun(TDeliverer& ADeliverer, const TRecipientSource& ARecipients, THooks AHooks,
                std::unique_ptr<TRunClock> AOwnClock, TRunClock* AClock, QObject* AParent);

    // Why the run is paused, when not by the user.
    enum class TPauseCause { None, Fatal, MissingFiles };

    // A deferred recipient and when it is tried again.
    struct TDeferred {
        int Position = 0;
        int Count = 0;
        QDateTime Due;
    };

    // A delivery handed to the worker and not yet reported.
    struct TInFlight {
        quint64 Serial = 0;
        int Position = 0;
        QString Recipient;
        std::shared_ptr<TRunJournal> Journal;
        int Deferrals = 0; // the recipient's deferrals in a row before this try
    };

    void SetState(TState AState);
    void DeliverCurrent();
    // The delivery of the entry AEntry at APosition: the plan's message, filled for it.
    TDeliveryRequest RequestFor(int APosition, const QString& AEntry) const;
    void OnFinished(quint64 ASerial, const TDeliveryOutcome& AOutcome);
    void OnRaised(quint64 ASerial, const QString& AError);
    void AfterOutcome(const TDeliveryOutcome& AOutcome);
    // What a Deferred outcome of the delivery ADone comes to: kept for a later try (its log line
    // says when), or a failure with its reason after the last try.
    TDeliveryOutcome Defer(const TInFlight& ADone, const TDeliveryOutcome& AOutcome,
                           QString& VLogText);
    // When a recipient deferred ACount times, the last at ASince, is tried again.
    QDateTime RetryDue(const QDateTime& ASince, int ACount) const;
    // Milliseconds until the next delivery may start (the delay, the next deferred recipient's
    // turn when the list is done); 0 or less when it may start now.
    qint64 WaitBeforeNext() const;
    // The same with the sending limits, which are logged and noticed once per wait.
    qint64 WaitWithLimits();
    void EndLimitNotice();
    void PauseOnFailure(TPauseCause ACause, const QString& AReason);
    void WaitOrGoOn();
    // Why the entry at APosition gets no message (removed from the caller's list during the run,
    // no e-mail address, an address this run already sent to); empty when it gets one.
    QString SkipReason(int APosition, const QString& AEntry) const;
    // The first position from AFrom on that is to be delivered; Passes when none is left.
    int NextPosition(int AFrom) const;
    // Whether a list position or a deferred recipient is still to be delivered.
    bool MoreLeft() const;
    // Makes the next delivery the current one: a deferred recipient whose time has come, else
    // the list's next position; false when only deferred recipients are left, none due yet.
    bool TakeNext();
    // When the earliest deferred recipient is due; invalid when none is deferred.
    QDateTime EarliestRetry() const;
    void CheckWait();
    void StopDelivering();
    void Finish(TEnd AHow);
    void Fail(const QString& AMessage);
    void Log(const QString& AText, const QString& AEntry = QString());
    // The time stamp that begins a log line.
    QString Stamp() const;
    QString Stamp(const QDateTime& AMoment) const;
    void Record(const std::function<void(TRunJournal&)>& AWrite);
    // Runs AStep; an error it raises ends the run through Fail.
    template <typename F> void Guarded(F&& AStep);

    const TRecipientSource& FRecipients;
    THooks FHooks;
    TDeliveryWorker FWorker;
    std::unique_ptr<TRunClock> FOwnClock; // the system clock when none was given
    TRunClock& FClock;
    TRunTimer FWaitTimer;
    TRunTimer FAbortTimer;

    TState FState = TState::Idle;
    TRunPlan FPlan;
    // The plan's message as a template, made at the start.
    std::optional<TMailMerge> FMerge;
    int FPosition = 0;
    // The next list position to deliver once the current one is done.
    int FCursor = 0;
    // Deferrals in a row of the recipient at FPosition.
    int FCurrentDeferrals = 0;
    std::vector<TDeferred> FDeferred;
    // When the account sent its messages within the last day, oldest first.
    QList<QDateTime> FSentTimes;
    // The end of the limit wait last logged; invalid when the run is not waiting for a limit.
    QDateTime FLimitNotice;
    // The scheduled start was told and the first delivery has not begun.
    bool FStartNotice = false;
    int FDelivered = 0;
    TPauseCause FPauseCause = TPauseCause::None;
    // Recipients in a row that failed for want of their own attachment file.
    int FMissingFilesInARow = 0;
    bool FPauseAfterDelivery = false;
    bool FInterrupted = false;
    // The deliverer was told to end its kept connection during the current wait.
    bool FConnectionEnded = false;
    QDateTime FStartTime;
    QDateTime FSleepStart;
    std::optional<TInFlight> FInFlight;
    // Deliveries of runs that ended before they reported; their outcome still goes to the journal.
    std::vector<TInFlight> FDetached;
    QString FJournalFolder;
};
