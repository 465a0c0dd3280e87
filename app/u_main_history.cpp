// Runs that ended before their last recipient: the question to resume one at start-up, and
// Retry Failed over the recipients the last run could not reach.
#include "app/u_main.h"

#include "mailing/run/RunHistory.h"
#include "mailing/run/RunJournal.h"
#include "platform/ui/CvUserInterface.h"

#include <QPushButton>

namespace {

const QString MayHaveBeenDelivered =
    QStringLiteral("It may have been delivered before; it is not sent again.");

// Log lines for the recipients whose message may have arrived already.
QStringList UnknownLines(const TRunHistory& AHistory)
{
    QStringList lines;
    for (int position : AHistory.Positions(TOutcomeKind::Unknown))
        lines << AHistory.Record.Recipients[position] +
                     CvOutcomeLogText(TDeliveryOutcome::Skipped(MayHaveBeenDelivered));
    return lines;
}

std::optional<TRunHistory> NewestRun()
{
    const QString folder = CvNewestRunFolder(CvDefaultRunsFolder());
    if (folder.isEmpty())
        return std::nullopt;
    return CvReadRunHistory(folder);
}

} // namespace

void Tf_main::OfferToResume()
{
    if (FRun->Active())
        return;
    const std::optional<TRunHistory> History = NewestRun();
    if (!History || History->Ended || History->FirstUndecided() >= int(History->Outcomes.size()))
        return;
    const QString Question =
        QStringLiteral("The last mailing run was interrupted after %1 of %2 recipients. Resume it?")
            .arg(History->DecidedCount())
            .arg(History->Outcomes.size());
    if (FUI.AskYesNo(Question))
        Resume(*History);
    else
        TRunJournal::Reopen(History->Folder)
            ->Event(QStringLiteral("ended"), QStringLiteral("not resumed"));
}

// The run goes on in its own folder, with its own job and list, from the first recipient
// without an outcome, leaving out every recipient whose outcome is known; the route is the
// Settings tab's, as for every run.
void Tf_main::Resume(const TRunHistory& AHistory)
{
    TRunPlan Plan;
    Plan.Mail = AHistory.Record.Mail;
    Plan.Body = AHistory.Record.Body;
    Plan.First = AHistory.FirstUndecided();
    Plan.Passes = int(AHistory.Outcomes.size());
    Plan.Decided = AHistory.DecidedPositions();
    Plan.DeliveredBefore = AHistory.DeliveredCount();
    Plan.Preface = MissingAttachmentLines(Plan.Mail, CurrentRoute()) + UnknownLines(AHistory);
    Plan.Journal = TRunJournal::Reopen(AHistory.Folder);
    Plan.Journal->Event(QStringLiteral("resumed"));
    StartRun(std::move(Plan), AHistory.Record.Recipients);
}

// Failed and aborted deliveries are tried again; those that may have arrived are listed only.
void Tf_main::ButtonRetryFailedClick()
{
    if (FRun->Active())
        return;
    const std::optional<TRunHistory> History = NewestRun();
    if (!History)
        return;
    QStringList Retry;
    for (size_t I = 0; I < History->Outcomes.size(); ++I) {
        const auto& Outcome = History->Outcomes[I];
        if (Outcome &&
            (Outcome->Kind == TOutcomeKind::Failed || Outcome->Kind == TOutcomeKind::Aborted))
            Retry << History->Record.Recipients[qsizetype(I)];
    }
    TRunPlan Plan;
    Plan.Mail = History->Record.Mail;
    Plan.Body = History->Record.Body;
    Plan.Passes = int(Retry.size());
    const TRouteSettings Route = CurrentRoute();
    Plan.Preface = MissingAttachmentLines(Plan.Mail, Route) + UnknownLines(*History);
    Plan.Journal = NewJournal({Plan.Mail, Plan.Body, Route, Retry});
    StartRun(std::move(Plan), Retry);
}

void Tf_main::RefreshRetryButton()
{
    bool Show = false;
    try {
        if (const std::optional<TRunHistory> History = NewestRun())
            for (TOutcomeKind Kind :
                 {TOutcomeKind::Failed, TOutcomeKind::Aborted, TOutcomeKind::Unknown})
                Show = Show || !History->Positions(Kind).isEmpty();
    } catch (const ECvException&) {
        // A run folder that cannot be read offers nothing to retry.
    }
    ButtonRetryFailed->setVisible(Show && !FRun->Active());
}
