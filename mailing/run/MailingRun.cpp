#include "mailing/run/MailingRun.h"

#include "mailing/delivery/PersonalAttachments.h"
#include "mailing/job/DeliveryAddresses.h"
#include "mailing/run/RecipientSource.h"
#include "mailing/text/DateTimeText.h"
#include "mailing/text/TextHelpers.h"

#include <QCoreApplication>

#include <algorithm>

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
    FPosition = NextPosition(FPlan.First);
    FDelivered = FPlan.DeliveredBefore;
    FPauseCause = TPauseCause::None;
    FMissingFilesInARow = 0;
    FPauseAfterDelivery = false;
    FInterrupted = false;
    FStartTime = FClock.Now();
    FJournalFolder = FPlan.Journal ? FPlan.Journal->Folder() : QString();
    SetState(TState::Delivering);
    for (const QString& text : FPlan.Preface)
        Log(Stamp() + text);
    if (FPosition >= FPlan.Passes)
        Finish(TEnd::Completed);
    else
        DeliverCurrent();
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
            const int next = NextPosition(FPosition + 1);
            if (next >= FPlan.Passes) {
                Finish(TEnd::Completed);
                return;
            }
            FPosition = next;
        }
        const QString to = FRecipients.At(FPosition);
        TDeliveryRequest request = RequestFor(FPosition, to);
        FSleepStart = FClock.Now();
        emit PositionChanged(FPosition, FPlan.Passes);
        Record([&](TRunJournal& AJournal) { AJournal.Started(FPosition, to); });
        FInFlight = TInFlight{FWorker.Start(std::move(request)), FPosition, to, FPlan.Journal};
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
        Record([&](TRunJournal& AJournal) {
            AJournal.Outcome(done.Position, done.Recipient, AOutcome);
        });
        if (AOutcome.IsDelivered())
            ++FDelivered;
        // What may have arrived counts as sent: nobody gets the mailing twice.
        if (AOutcome.IsDelivered() || AOutcome.Kind == TOutcomeKind::Unknown)
            for (const QString& address : CvEntryAddresses(done.Recipient).value_or(QStringList()))
                FPlan.SentAddresses.insert(address);
        Log(Stamp() + done.Recipient + CvOutcomeLogText(AOutcome), done.Recipient);
        AfterOutcome(AOutcome);
    });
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
    if (AOutcome.Fatal && FPosition + 1 < FPlan.Passes) {
        PauseOnFailure(TPauseCause::Fatal, AOutcome.Reason);
        return;
    }
    // A wrong folder or column in the attachment's path fails every recipient alike: the user
    // gets to look before the whole list has failed.
    if (FMissingFilesInARow >= MissingFilesPauseCount &&
        NextPosition(FPosition + 1) < FPlan.Passes) {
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

void TMailingRun::WaitOrGoOn()
{
    if (NextPosition(FPosition + 1) >= FPlan.Passes) {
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
void TMailingRun::CheckWait()
{
    if (FState != TState::Waiting)
        return;
    const qint64 remaining =
        qint64(FHooks.DelaySeconds()) * 1000 - FSleepStart.msecsTo(FClock.Now());
    if (remaining > KeptConnectionIdleMs && !FConnectionEnded) {
        FConnectionEnded = true;
        FWorker.EndConnection();
    }
    if (remaining > 0) {
        FWaitTimer.Start(std::min<qint64>(remaining, LongestWaitStepMs), [this] { CheckWait(); });
        return;
    }
    FPosition = NextPosition(FPosition + 1);
    DeliverCurrent();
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
