// Runs that ended before their last recipient: the question to resume an interrupted one at
// start-up, Send to the Rest over the recipients a stopped run never tried, Retry Failed over
// the recipients the last run could not reach, and the one question asked before every run.
#include "app/u_main.h"

#include "mailing/run/InterruptedRun.h"
#include "mailing/run/RunConfirmation.h"
#include "mailing/run/RunHistory.h"
#include "mailing/run/RunPlanner.h"
#include "mailing/text/DateTimeText.h"
#include "platform/ui/CvUserInterface.h"

#include <QPushButton>
#include <QTimer>

namespace {

// How long the e-mail fields rest before the follow-up buttons are looked at again: reading the
// run folders on every key stroke would slow typing down.
constexpr int FollowUpRefreshDelayMs = 300;

// A run that ended (aborted, or not resumed) with recipients it never tried.
bool HasRest(const TRunHistory& AHistory)
{
    return AHistory.Ended && !CvRestOf(AHistory).isEmpty();
}

QString Counted(qsizetype ACount, const QString& AOne, const QString& AMany)
{
    return QString::number(ACount) + u' ' + (ACount == 1 ? AOne : AMany);
}

const QStringList YesNo = {QStringLiteral("Yes"), QStringLiteral("No")};

// Whether an interrupted run's recorded start is still ahead: only then is there a schedule to
// keep.
bool ScheduledAhead(const TRunHistory& AHistory)
{
    const QDateTime& At = AHistory.Record.StartAt;
    return At.isValid() && At > QDateTime::currentDateTime();
}

// What the question before a scheduled run adds; empty for a run that starts at once.
QString StartsAtSentence(const QDateTime& AStartAt)
{
    return AStartAt.isValid() ? QStringLiteral(" The run starts at %1.").arg(LogTimeStamp(AStartAt))
                              : QString();
}

} // namespace

int Tf_main::AskBeforeRun(const TRunPlan& APlan, const TRecipientSource& ARecipients,
                          const TRouteSettings& ARoute, int ADelaySeconds, const QString& AQuestion,
                          const QStringList& AButtons)
{
    // Read anew, so that an edit made meanwhile (by corvelle-deliver's user, say) counts; a list
    // that cannot be read leaves unknown who must get nothing, so no run starts.
    if (const QString Problem = ReloadDoNotSend(); !Problem.isEmpty()) {
        FUI.ShowMessage(TCvMessageKind::Error,
                        Problem + QStringLiteral(" No mailing run starts until it can be read."));
        return int(AButtons.size()) - 1;
    }
    TRunPlan Plan = APlan;
    Plan.DoNotSend = FDoNotSend.Addresses();
    const TRunPreview Preview = CvPreviewRun(Plan, ARecipients);
    return FUI.AskChoice(CvRunConfirmationText(Preview, ARoute, ADelaySeconds, AQuestion),
                         AButtons);
}

// Every interrupted run is offered, newest first; the first one taken is resumed (the others
// are offered again at the next start), each one declined ends for good.
void Tf_main::OfferToResume()
{
    if (FRun->Active())
        return;
    for (const QString& Folder : CvRunFoldersNewestFirst(CvDefaultRunsFolder())) {
        TRunHistory History;
        try {
            History = CvReadRunHistory(Folder);
        } catch (const ECvException&) {
            continue; // a folder that cannot be read offers nothing
        }
        if (!History.Ended && !History.Unreadable.isEmpty()) {
            TellCannotResume(History);
            continue;
        }
        if (!CvIsInterrupted(History))
            continue;
        QString Question = CvInterruptedRunText(History) + QStringLiteral(" Resume it?");
        // A start time that passed while the program was closed is no schedule: Yes starts at
        // once.
        const bool Scheduled = ScheduledAhead(History);
        QStringList Buttons = YesNo;
        if (Scheduled) {
            Question += QStringLiteral(" It is scheduled to start at %1.")
                            .arg(LogTimeStamp(History.Record.StartAt));
            Buttons = {QStringLiteral("Keep the Schedule"), QStringLiteral("Start Now"),
                       QStringLiteral("No")};
        }
        const int Choice =
            AskBeforeRun(CvResumePreviewPlan(History), CvRecordRecipients(History.Record),
                         History.Record.Route, History.Record.DelaySeconds, Question, Buttons);
        if (Choice < Buttons.size() - 1) {
            Resume(History, Scheduled && Choice == 0);
            return;
        }
        CvEndWithoutResuming(History);
    }
    RefreshRetryButton();
}

// Told once: the run is marked ended, where its journal still takes a record.
void Tf_main::TellCannotResume(const TRunHistory& AHistory)
{
    FUI.ShowMessage(TCvMessageKind::Error, CvCannotResumeText(AHistory));
    try {
        CvEndWithoutResuming(AHistory);
    } catch (const ECvException&) {
        // A journal that cannot be written is told again at the next start.
    }
}

// The run goes on in its own folder, with its own job, list, route and delay, which the session
// (and so the window) takes over: the settings may have been lost with the program.
void Tf_main::Resume(const TRunHistory& AHistory, bool AKeepSchedule)
{
    TPlannedRun Planned = CvPlanResumedRun(AHistory);
    FSession.ReadFrom(AHistory.Record);
    const QDateTime StartAt = AKeepSchedule ? Planned.Plan.StartAt : QDateTime();
    StartRun(std::move(Planned), StartAt);
}

// The newest run of the message the session holds, else the newest run: a run of another
// message (the tool's, or a test mailing) made since must not hide it.
std::optional<TRunHistory> Tf_main::FollowedRun() const
{
    return CvRunToFollowUp(CvDefaultRunsFolder(), FSession.MailJob(), FSession.BodyLines());
}

void Tf_main::BindFollowUps()
{
    FFollowUpRefresh.setSingleShot(true);
    FFollowUpRefresh.setInterval(FollowUpRefreshDelayMs);
    connect(&FFollowUpRefresh, &QTimer::timeout, this,
            [this] { FUI.Guarded([this] { RefreshRetryButton(); }); });
    connect(&FSession, &TMailingSession::EMailChanged, this, [this] {
        if (!FClosing)
            FFollowUpRefresh.start();
    });
}

void Tf_main::ButtonSendRestClick()
{
    if (FRun->Active())
        return;
    const std::optional<TRunHistory> History = FollowedRun();
    if (!History || !HasRest(*History))
        return;
    TRunPlan Plan;
    Plan.Mail = History->Record.Mail;
    Plan.Body = History->Record.Body;
    const TFixedRecipients Rest = CvRecordRecipients(History->Record, CvRestPositions(*History));
    Plan.Passes = Rest.Count();
    Plan.SentAddresses = CvSentAddresses(*History);
    if (AskBeforeRun(Plan, Rest, FSession.Route(), FSession.DelaySeconds(),
                     QStringLiteral("Send the message to the rest of the last run's list?"),
                     YesNo) == 0)
        SendToTheRest(*History, QDateTime());
}

void Tf_main::SendToTheRest(const TRunHistory& AHistory, const QDateTime& AStartAt)
{
    TPlannedRun Planned = CvPlanRest(AHistory, FSession.Route(), FSession.DelaySeconds(),
                                     CvDefaultRunsFolder(), FRun->Clock());
    StartRun(std::move(Planned), AStartAt);
}

// A new run over the whole list; when the newest run of the same message stopped before
// trying everyone, its rest is offered instead.
void Tf_main::StartNewRun(const QDateTime& AStartAt)
{
    const TMailJob Mail = FSession.MailJob();
    const QStringList Body = FSession.BodyLines();
    const TEntryList& List = FSession.Recipients();
    const TFixedRecipients Listed(List.Entries(), List.Columns(), List.FieldValues());
    std::optional<TRunHistory> Last;
    try {
        Last = CvNewestRunOf(CvDefaultRunsFolder(), Mail, Body);
    } catch (const ECvException&) {
        // A run folder that cannot be read offers no rest.
    }
    if (Last && !HasRest(*Last))
        Last.reset();
    TRunPlan Plan;
    Plan.Mail = Mail;
    Plan.Body = Body;
    Plan.Passes = Listed.Count();
    int Choice = 0;
    if (Last) {
        const qsizetype Rest = CvRestOf(*Last).size();
        Choice = AskBeforeRun(
            Plan, Listed, FSession.Route(), FSession.DelaySeconds(),
            QStringLiteral("The last run of this message stopped before %1. Send to the Rest "
                           "sends to those only; Send to All sends to the whole list again.")
                    .arg(Counted(Rest, QStringLiteral("recipient was tried"),
                                 QStringLiteral("recipients were tried"))) +
                StartsAtSentence(AStartAt),
            {QStringLiteral("Send to the Rest"), QStringLiteral("Send to All"),
             QStringLiteral("Cancel")});
        if (Choice == 0) {
            SendToTheRest(*Last, AStartAt);
            return;
        }
        if (Choice != 1)
            return;
    } else if (AskBeforeRun(
                   Plan, Listed, FSession.Route(), FSession.DelaySeconds(),
                   AStartAt.isValid()
                       ? QStringLiteral("Start the mailing run at %1?").arg(LogTimeStamp(AStartAt))
                       : QStringLiteral("Start the mailing run?"),
                   YesNo) != 0) {
        return;
    }
    TNewRun Run{Mail,
                Body,
                FSession.Route(),
                Listed.Entries(),
                FSession.DelaySeconds(),
                CvDefaultRunsFolder(),
                Listed.Columns(),
                Listed.Fields()};
    StartRun(CvPlanNewRun(Run, FRun->Clock()), AStartAt);
}

// Over the recipients the last run did not reach and may reach now, on the route as it is now
// (the settings may have been mended since).
void Tf_main::ButtonRetryFailedClick()
{
    if (FRun->Active())
        return;
    const std::optional<TRunHistory> History = FollowedRun();
    if (!History)
        return;
    const TRetryScope Scope = CvRetryScope(*History);
    TRunPlan Plan;
    Plan.Mail = History->Record.Mail;
    Plan.Body = History->Record.Body;
    Plan.Passes = int(Scope.Retried.size());
    Plan.SentAddresses = CvSentAddresses(*History);
    QString Question = QStringLiteral("Retry the failed deliveries?");
    if (Scope.Refused > 0)
        Question.prepend(Counted(Scope.Refused, QStringLiteral("recipient is"),
                                 QStringLiteral("recipients are")) +
                         QStringLiteral(" left out: refused for good by the server (a 5xx "
                                        "reply), or not an e-mail address.\n"));
    QStringList Buttons = YesNo;
    if (!Scope.MaybeDelivered.isEmpty()) {
        Question.prepend(
            Counted(Scope.MaybeDelivered.size(), QStringLiteral("recipient"),
                    QStringLiteral("recipients")) +
            QStringLiteral(" may have been delivered before; they are sent to again only when "
                           "you choose so.\n"));
        Buttons = {QStringLiteral("Retry"),
                   QStringLiteral("Retry, also those that may have been delivered"),
                   QStringLiteral("Cancel")};
    }
    const int Choice =
        AskBeforeRun(Plan, CvRecordRecipients(History->Record, CvRetryPositions(*History)),
                     FSession.Route(), FSession.DelaySeconds(), Question, Buttons);
    if (Choice == Buttons.size() - 1)
        return;
    TPlannedRun Planned =
        CvPlanRetryFailed(*History, FSession.Route(), FSession.DelaySeconds(),
                          CvDefaultRunsFolder(), FRun->Clock(), Choice == 1 && Buttons.size() == 3);
    StartRun(std::move(Planned));
}

void Tf_main::RefreshRetryButton()
{
    bool Retry = false;
    bool Rest = false;
    try {
        if (const std::optional<TRunHistory> History = FollowedRun();
            History && History->Unreadable.isEmpty()) {
            const TRetryScope Scope = CvRetryScope(*History);
            Retry = !Scope.Retried.isEmpty() || !Scope.MaybeDelivered.isEmpty();
            Rest = HasRest(*History);
        }
    } catch (const ECvException&) {
        // A run folder that cannot be read offers nothing to retry.
    }
    ButtonRetryFailed->setVisible(Retry && !FRun->Active());
    ButtonSendRest->setVisible(Rest && !FRun->Active());
}
