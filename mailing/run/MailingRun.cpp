#include "mailing/run/MailingRun.h"

#include "mailing/delivery/PersonalAttachments.h"
#include "mailing/job/DeliveryAddresses.h"
#include "mailing/run/RecipientSource.h"
#include "mailing/text/DateTimeText.h"
#include "mailing/text/TextHelpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace {

// The wait looks at the clock (and at a delay changed meanwhile) at least this often.
constexpr int LongestWaitStepMs = 200;
// How long an abort waits for the delivery under way to report before the run ends anyway.
constexpr int AbortGraceMs = 150;
// How long the end of the program waits for the delivery under way to report.
constexpr int InterruptGraceMs = 2000;
// A wait longer than this ends the connection kept for the next delivery.
constexpr qint64 KeptConnectionIdleMs = 60000;

QString Decimal(qint64 AValue)
{
    return IntToStrPadded(0, AValue);
}

} // namespace

TMailingRun::TMailingRun(TDeliverer& ADeliverer, const TRecipientSource& ARecipients, THooks AHooks,
                         QObject* AParent)
    : TMailingRun(ADeliverer, ARecipients, std::move(AHooks), std::make_unique<TSystemRunClock>(),
                  nullptr, AParent)
{
}

TMailingRun::TMailingRun(TDeliverer& ADeliverer, const TRecipientSource& ARecipients, THooks AHooks,
                         TRunClock& AClock, QObject* AParent)
    : TMailingRun(ADeliverer, ARecipients, std::move(AHooks), nullptr, &AClock, AParent)
{
}

TMailingRun::TMailingRun(TDeliverer& ADeliverer, const TRecipientSource& ARecipients, THooks AHooks,
                         std::unique_ptr<TRunClock> AOwnClock, TRunClock* AClock, QObject* AParent)
    : QObject(AParent), FRecipients(ARecipients), FHooks(std::move(AHooks)), FWorker(ADeliverer),
      FOwnClock(std::move(AOwnClock)), FClock(AClock ? *AClock : *FOwnClock), FWaitTimer(FClock),
      FAbortTimer(FClock)
{
    connect(&FWorker, &TDeliveryWorker::Finished, this, &TMailingRun::OnFinished);
    connect(&FWorker, &TDeliveryWorker::Raised, this, &TMailingRun::OnRaised);
}

TMailingRun::~TMailingRun()
{
    if (Active())
        Interrupt();
}

template <typename F> void TMailingRun::Guarded(F&& AStep)
{
    try {
        AStep();
    } catch (const std::exception& E) {
        Fail(CvErrorText(E));
    }
}

bool TMailingRun::Start(TRunPlan APlan)
{
    if (Active())
        return false;
    FPlan = std::move(APlan);
    FMerge.emplace(FPlan.Mail, FPlan.Body);
    FCursor = NextPosition(FPlan.First);
    FDeferred.clear();
    for (const TRunDeferral& deferral : FPlan.Deferred)
        FDeferred.push_back(
            {deferral.Position, deferral.Count, RetryDue(deferral.Since, deferral.Count)});
    FCurrentDeferrals = 0;
    FSentTimes = FPlan.SentBefore;
    FLimitNotice = QDateTime();
    FDelivered = FPlan.DeliveredBefore;
    FPauseCause = TPauseCause::None;
    FMissingFilesInARow = 0;
    FPauseAfterDelivery = false;
    FInterrupted = false;
    FStartTime = FClock.Now();
    FSleepStart = QDateTime();
    FJournalFolder = FPlan.Journal ? FPlan.Journal->Folder() : QString();
    if (FPlan.Journal)
        FPlan.Journal->UseClock(FClock);
    SetState(TState::Delivering);
    for (const QString& text : FPlan.Preface)
        Log(Stamp() + text);
    FStartNotice = false;
    if (FPlan.StartAt.isValid() && FPlan.StartAt > FStartTime) {
        const QString text =
            QStringLiteral("Starting at ") + LogTimeStamp(FPlan.StartAt) + QStringLiteral(".");
        Log(Stamp() + text);
        FStartNotice = true;
        emit WaitNotice(text);
    }
    if (!MoreLeft())
        Finish(TEnd::Completed);
    else if (WaitWithLimits() <= 0 && TakeNext())
        DeliverCurrent();
    else {
        SetState(TState::Waiting);
        CheckWait();
    }
    return true;
}

void TMailingRun::DeliverCurrent()
{
    Guarded([this] {
        // Entries that get no message are logged and passed over without a wait.
        for (;;) {
            const QString to = FRecipients.At(FPosition);
            const QString skip = SkipReason(FPosition, to);
            if (skip.isEmpty())
                break;
            emit PositionChanged(FPosition, FPlan.Passes);
            const TDeliveryOutcome skipped = TDeliveryOutcome::Skipped(skip);
            Record([&](TRunJournal& AJournal) { AJournal.Outcome(FPosition, to, skipped); });
            Log(Stamp() + to + CvOutcomeLogText(skipped), to);
            if (!MoreLeft()) {
                Finish(TEnd::Completed);
                return;
            }
            if (!TakeNext()) {
                // Only deferred recipients are left, none due yet.
                SetState(TState::Waiting);
                CheckWait();
                return;
            }
        }
        if (FStartNotice) {
            FStartNotice = false;
            emit WaitNotice(QString());
        }
        const QString to = FRecipients.At(FPosition);
        TDeliveryRequest request = RequestFor(FPosition, to);
        FSleepStart = FClock.Now();
        emit PositionChanged(FPosition, FPlan.Passes);
        Record([&](TRunJournal& AJournal) { AJournal.Started(FPosition, to); });
        FInFlight = TInFlight{FWorker.Start(std::move(request)), FPosition, to, FPlan.Journal,
                              FCurrentDeferrals};
        SetState(TState::Delivering);
    });
}

TDeliveryRequest TMailingRun::RequestFor(int APosition, const QString& AEntry) const
{
    if (!FMerge->Personal()) {
        TMailJob mail = FPlan.Mail;
        mail.SetValue(QStringLiteral("to"), AEntry);
        return {std::move(mail), FPlan.Body, FHooks.Route(), {}};
    }
    TMergedMessage merged = FMerge->For(AEntry, FRecipients.FieldsAt(APosition));
    return {std::move(merged.Mail), std::move(merged.Body), FHooks.Route(),
            std::move(merged.PersonalAttachments)};
}

QString TMailingRun::SkipReason(int APosition, const QString& AEntry) const
{
    if (FRecipients.Removed(APosition))
        return QStringLiteral("Removed from the list during the run.");
    const std::optional<QStringList> addresses = CvEntryAddresses(AEntry);
    if (!addresses)
        return QStringLiteral("Not an e-mail address.");
    for (const QString& address : *addresses)
        if (FPlan.DoNotSend.contains(address))
            return QStringLiteral("On the do-not-send list.");
    for (const QString& address : *addresses)
        if (FPlan.OneMessagePerAddress && FPlan.SentAddresses.contains(address))
            return QStringLiteral("Already sent to %1 in this run.").arg(address);
    return QString();
}

void TMailingRun::OnFinished(quint64 ASerial, const TDeliveryOutcome& AOutcome)
{
    if (!FInFlight || FInFlight->Serial != ASerial) {
        // A delivery whose run ended before it reported: its journal still learns the outcome.
        const auto detached =
            std::find_if(FDetached.begin(), FDetached.end(),
                         [ASerial](const TInFlight& A) { return A.Serial == ASerial; });
        if (detached == FDetached.end())
            return;
        try {
            if (detached->Journal)
                detached->Journal->Outcome(detached->Position, detached->Recipient, AOutcome);
        } catch (const std::exception&) {
            // The run is over; nothing is left to report to.
        }
        FDetached.erase(detached);
        return;
    }
    const TInFlight done = *FInFlight;
    FInFlight.reset();
    FAbortTimer.Stop();
    Guarded([&] {
        QString logText = CvOutcomeLogText(AOutcome);
        const TDeliveryOutcome outcome =
            AOutcome.Kind == TOutcomeKind::Deferred ? Defer(done, AOutcome, logText) : AOutcome;
        Record([&](TRunJournal& AJournal) {
            AJournal.Outcome(done.Position, done.Recipient, outcome);
        });
        if (outcome.IsDelivered())
            ++FDelivered;
        if (outcome.IsDelivered() || outcome.Kind == TOutcomeKind::Unknown)
            FSentTimes << FClock.Now();
        // What may have arrived counts as sent: nobody gets the mailing twice.
        if (outcome.IsDelivered() || outcome.Kind == TOutcomeKind::Unknown)
            for (const QString& address : CvEntryAddresses(done.Recipient).value_or(QStringList()))
                FPlan.SentAddresses.insert(address);
        Log(Stamp() + done.Recipient + logText, done.Recipient);
        AfterOutcome(outcome);
    });
}

TDeliveryOutcome TMailingRun::Defer(const TInFlight& ADone, const TDeliveryOutcome& AOutcome,
                                    QString& VLogText)
{
    const int count = ADone.Deferrals + 1;
    if (count > FPlan.RetryIntervalsSeconds.size()) {
        const TDeliveryOutcome failed = TDeliveryOutcome::Failed(AOutcome.Reason);
        VLogText = CvOutcomeLogText(failed);
        return failed;
    }
    const QDateTime due = RetryDue(FClock.Now(), count);
    FDeferred.push_back({ADone.Position, count, due});
    QString reason = AOutcome.Reason;
    while (reason.endsWith(u'.'))
        reason.chop(1);
    VLogText = QStringLiteral(" deferred. ") + reason + QStringLiteral(". Trying again at ") +
               LogTimeStamp(due) + u'.';
    return AOutcome;
}

QDateTime TMailingRun::RetryDue(const QDateTime& ASince, int ACount) const
{
    const QDateTime since = ASince.isValid() ? ASince : FClock.Now();
    const QList<int>& intervals = FPlan.RetryIntervalsSeconds;
    if (intervals.isEmpty())
        return since;
    return since.addSecs(intervals[std::clamp<qsizetype>(ACount - 1, 0, intervals.size() - 1)]);
}

// The deliverer threw: a setting that fails every delivery before anything was sent.
void TMailingRun::OnRaised(quint64 ASerial, const QString& AError)
{
    if (!FInFlight || FInFlight->Serial != ASerial)
        return;
    const TInFlight done = *FInFlight;
    FInFlight.reset();
    FAbortTimer.Stop();
    Guarded([&] {
        Record([&](TRunJournal& AJournal) {
            AJournal.Outcome(done.Position, done.Recipient, TDeliveryOutcome::Failed(AError));
        });
    });
    if (Active())
        Fail(AError);
}

void TMailingRun::AfterOutcome(const TDeliveryOutcome& AOutcome)
{
    FMissingFilesInARow = CvIsMissingPersonalAttachment(AOutcome) ? FMissingFilesInARow + 1 : 0;
    if (FState == TState::Ending) {
        Finish(FInterrupted ? TEnd::Interrupted : TEnd::Aborted);
        return;
    }
    // With no recipient left there is nothing to pause before.
    if (AOutcome.Fatal && MoreLeft()) {
        PauseOnFailure(TPauseCause::Fatal, AOutcome.Reason);
        return;
    }
    // A wrong folder or column in the attachment's path fails every recipient alike: the user
    // gets to look before the whole list has failed.
    if (FMissingFilesInARow >= MissingFilesPauseCount && MoreLeft()) {
        FMissingFilesInARow = 0;
        PauseOnFailure(TPauseCause::MissingFiles,
                       QStringLiteral("The attachment files of %1 recipients in a row were not "
                                      "found.")
                           .arg(MissingFilesPauseCount));
        return;
    }
    WaitOrGoOn();
}

void TMailingRun::PauseOnFailure(TPauseCause ACause, const QString& AReason)
{
    FPauseCause = ACause;
    FPauseAfterDelivery = false;
    FWorker.EndConnection();
    Log(Stamp() + QStringLiteral("Paused: ") + AReason);
    Record([&](TRunJournal& AJournal) { AJournal.Event(QStringLiteral("paused"), AReason); });
    SetState(TState::Paused);
}

int TMailingRun::NextPosition(int AFrom) const
{
    int position = AFrom;
    while (position < FPlan.Passes && FPlan.Decided.contains(position))
        ++position;
    return position;
}

bool TMailingRun::MoreLeft() const
{
    return FCursor < FPlan.Passes || !FDeferred.empty();
}

QDateTime TMailingRun::EarliestRetry() const
{
    QDateTime earliest;
    for (const TDeferred& deferred : FDeferred)
        if (!earliest.isValid() || deferred.Due < earliest)
            earliest = deferred.Due;
    return earliest;
}

bool TMailingRun::TakeNext()
{
    const QDateTime now = FClock.Now();
    auto due = FDeferred.end();
    for (auto it = FDeferred.begin(); it != FDeferred.end(); ++it)
        if (it->Due <= now && (due == FDeferred.end() || it->Due < due->Due))
            due = it;
    if (due != FDeferred.end()) {
        FPosition = due->Position;
        FCurrentDeferrals = due->Count;
        FDeferred.erase(due);
        return true;
    }
    if (FCursor >= FPlan.Passes)
        return false;
    FPosition = FCursor;
    FCursor = NextPosition(FCursor + 1);
    FCurrentDeferrals = 0;
    return true;
}

void TMailingRun::WaitOrGoOn()
{
    if (!MoreLeft()) {
        Finish(TEnd::Completed);
        return;
    }
    if (FPauseAfterDelivery) {
        FPauseAfterDelivery = false;
        FWorker.EndConnection();
        SetState(TState::Paused);
        return;
    }
    FConnectionEnded = false;
    SetState(TState::Waiting);
    CheckWait();
}

// The delay counts from the start of the previous delivery and is read anew at every check.
qint64 TMailingRun::WaitBeforeNext() const
{
    const QDateTime now = FClock.Now();
    qint64 wait =
        FSleepStart.isValid() ? qint64(FHooks.DelaySeconds()) * 1000 - FSleepStart.msecsTo(now) : 0;
    if (FCursor >= FPlan.Passes && !FDeferred.empty())
        wait = std::max(wait, now.msecsTo(EarliestRetry()));
    if (!FSleepStart.isValid() && FPlan.StartAt.isValid())
        wait = std::max(wait, now.msecsTo(FPlan.StartAt));
    return wait;
}

qint64 TMailingRun::WaitWithLimits()
{
    const qint64 wait = WaitBeforeNext();
    if (!FPlan.Limits.Any())
        return wait;
    const QDateTime now = FClock.Now();
    // Times older than the longest window count no more.
    const QDateTime dayAgo = now.addMSecs(-LimitWindowLongestMs);
    while (!FSentTimes.isEmpty() && FSentTimes.first() <= dayAgo)
        FSentTimes.removeFirst();
    const TLimitWait limit = CvLimitWait(FPlan.Limits, FSentTimes, now);
    // A limit that holds the run no longer than the delay does is no wait of its own.
    if (!limit.Until.isValid() || now.msecsTo(limit.Until) <= std::max<qint64>(wait, 0)) {
        EndLimitNotice();
        return wait;
    }
    if (FLimitNotice != limit.Until) {
        FLimitNotice = limit.Until;
        const QString text = CvLimitWaitText(limit);
        Log(Stamp(now) + text);
        emit WaitNotice(text);
    }
    return std::max(wait, now.msecsTo(limit.Until));
}

void TMailingRun::EndLimitNotice()
{
    if (!FLimitNotice.isValid())
        return;
    FLimitNotice = QDateTime();
    emit WaitNotice(QString());
}

void TMailingRun::CheckWait()
{
    if (FState != TState::Waiting)
        return;
    const qint64 remaining = WaitWithLimits();
    if (remaining > KeptConnectionIdleMs && !FConnectionEnded) {
        FConnectionEnded = true;
        FWorker.EndConnection();
    }
    if (remaining > 0) {
        FWaitTimer.Start(std::min<qint64>(remaining, LongestWaitStepMs), [this] { CheckWait(); });
        return;
    }
    if (TakeNext())
        DeliverCurrent();
    else
        Finish(TEnd::Completed); // nothing left after all (never with WaitBeforeNext's rules)
}

void TMailingRun::Pause()
{
    if (FState == TState::Waiting) {
        FWaitTimer.Stop();
        FWorker.EndConnection();
        SetState(TState::Paused);
    } else if (FState == TState::Delivering && !FPauseAfterDelivery) {
        FPauseAfterDelivery = true;
        emit StateChanged(FState);
    }
}

void TMailingRun::Continue()
{
    if (FState == TState::Delivering && FPauseAfterDelivery) {
        FPauseAfterDelivery = false;
        emit StateChanged(FState);
        return;
    }
    if (FState != TState::Paused)
        return;
    const TPauseCause cause = FPauseCause;
    FPauseCause = TPauseCause::None;
    if (cause != TPauseCause::None) {
        Guarded([this] {
            Record([](TRunJournal& AJournal) { AJournal.Event(QStringLiteral("continued")); });
        });
        if (!Active())
            return;
    }
    // A fatal failure is the same recipient's once more; after the others the list goes on.
    if (cause == TPauseCause::Fatal) {
        DeliverCurrent();
        return;
    }
    SetState(TState::Waiting);
    CheckWait();
}

void TMailingRun::Abort()
{
    switch (FState) {
    case TState::Idle:
    case TState::Ending:
        return;
    case TState::Waiting:
    case TState::Paused:
        Finish(FInterrupted ? TEnd::Interrupted : TEnd::Aborted);
        return;
    case TState::Delivering:
        SetState(TState::Ending);
        FWorker.Cancel();
        FAbortTimer.Start(AbortGraceMs, [this] {
            StopDelivering();
            Finish(FInterrupted ? TEnd::Interrupted : TEnd::Aborted);
        });
        return;
    }
}

void TMailingRun::Interrupt()
{
    FInterrupted = true;
    Abort();
    if (FState != TState::Ending)
        return;
    // The program is ending: its event loop may not run again, so the report of the delivery
    // under way is fetched here, to record what became of it.
    FWorker.WaitIdle(InterruptGraceMs);
    QCoreApplication::sendPostedEvents(&FWorker);
    if (FState == TState::Ending) {
        StopDelivering();
        Finish(TEnd::Interrupted);
    }
}

bool TMailingRun::PauseRequested() const
{
    return FPauseAfterDelivery;
}

void TMailingRun::StopDelivering()
{
    if (FInFlight)
        FDetached.push_back(*FInFlight);
    FInFlight.reset();
}

void TMailingRun::Finish(TEnd AHow)
{
    EndLimitNotice();
    if (std::exchange(FStartNotice, false))
        emit WaitNotice(QString());
    FWaitTimer.Stop();
    FAbortTimer.Stop();
    FWorker.EndConnection();
    const QDateTime now = FClock.Now();
    Log(Stamp(now) + QStringLiteral("Finished (") + ElapsedTimeText(FStartTime.msecsTo(now)) +
        u')');
    Log(Stamp(now) + Decimal(FDelivered) + QStringLiteral(" / ") + Decimal(FPlan.Passes) +
        QStringLiteral(" was sent."));
    QString error;
    if (AHow != TEnd::Interrupted) {
        try {
            Record([AHow](TRunJournal& AJournal) {
                AJournal.Event(QStringLiteral("ended"), AHow == TEnd::Completed
                                                            ? QStringLiteral("completed")
                                                            : QStringLiteral("aborted"));
            });
        } catch (const std::exception& E) {
            error = CvErrorText(E);
        }
    }
    FPlan.Journal.reset();
    SetState(TState::Idle);
    emit Ended(AHow);
    if (!error.isEmpty())
        emit RunError(error);
}

void TMailingRun::Fail(const QString& AMessage)
{
    EndLimitNotice();
    FWaitTimer.Stop();
    FAbortTimer.Stop();
    FWorker.Cancel();
    FWorker.EndConnection();
    StopDelivering();
    try {
        Record([&](TRunJournal& AJournal) { AJournal.Event(QStringLiteral("ended"), AMessage); });
    } catch (const std::exception&) {
        // The run ends with AMessage either way.
    }
    FPlan.Journal.reset();
    SetState(TState::Idle);
    emit Ended(TEnd::Failed);
    emit RunError(AMessage);
}

void TMailingRun::SetState(TState AState)
{
    if (FState == AState)
        return;
    FState = AState;
    emit StateChanged(AState);
}

QString TMailingRun::Stamp() const
{
    return Stamp(FClock.Now());
}

QString TMailingRun::Stamp(const QDateTime& AMoment) const
{
    return LogTimeStamp(AMoment) + QStringLiteral("> ");
}

void TMailingRun::Log(const QString& AText, const QString& AEntry)
{
    emit LogLine(AText, AEntry);
}

void TMailingRun::Record(const std::function<void(TRunJournal&)>& AWrite)
{
    if (FPlan.Journal)
        AWrite(*FPlan.Journal);
}
