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

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TRecipientSource;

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

private:
    TMailingRun(TDeliverer& ADeliverer, const TRecipientSource& ARecipients, THooks AHooks,
                std::unique_ptr<TRunClock> AOwnClock, TRunClock* AClock, QObject* AParent);

    // Why the run is paused, when not by the user.
    enum class TPauseCause { None, Fatal, MissingFiles };

    // A delivery handed to the worker and not yet reported.
    struct TInFlight {
        quint64 Serial = 0;
        int Position = 0;
        QString Recipient;
        std::shared_ptr<TRunJournal> Journal;
    };

    void SetState(TState AState);
    void DeliverCurrent();
    // The delivery of the entry AEntry at APosition: the plan's message, filled for it.
    TDeliveryRequest RequestFor(int APosition, const QString& AEntry) const;
    void OnFinished(quint64 ASerial, const TDeliveryOutcome& AOutcome);
    void OnRaised(quint64 ASerial, const QString& AError);
    void AfterOutcome(const TDeliveryOutcome& AOutcome);
    void PauseOnFailure(TPauseCause ACause, const QString& AReason);
    void WaitOrGoOn();
    // Why the entry at APosition gets no message (removed from the caller's list during the run,
    // no e-mail address, an address this run already sent to); empty when it gets one.
    QString SkipReason(int APosition, const QString& AEntry) const;
    // The first position from AFrom on that is to be delivered; Passes when none is left.
    int NextPosition(int AFrom) const;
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
