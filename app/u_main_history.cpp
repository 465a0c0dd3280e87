// Runs that ended before their last recipient: the question to resume one at start-up, and
// Retry Failed over the recipients the last run could not reach.
#include "app/u_main.h"

#include "mailing/run/RunHistory.h"
#include "mailing/run/RunJournal.h"
#include "mailing/run/RunPlanner.h"
#include "platform/ui/CvUserInterface.h"

#include <QPushButton>

namespace {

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
    if (History && !History->Ended && !History->Unreadable.isEmpty())
        return TellCannotResume(*History);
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

// Told once: the run is marked ended, where its journal still takes a record.
void Tf_main::TellCannotResume(const TRunHistory& AHistory)
{
    FUI.ShowMessage(TCvMessageKind::Error, CvCannotResumeText(AHistory));
    try {
        TRunJournal::Reopen(AHistory.Folder)
            ->Event(QStringLiteral("ended"), QStringLiteral("cannot be resumed"));
    } catch (const ECvException&) {
        // A journal that cannot be written is told again at the next start.
    }
}

// The run goes on in its own folder, with its own job, list, route and delay, which the session
// (and so the window) takes over: the settings may have been lost with the program.
void Tf_main::Resume(const TRunHistory& AHistory)
{
    TPlannedRun Planned = CvPlanResumedRun(AHistory);
    FSession.ReadFrom(AHistory.Record);
    StartRun(std::move(Planned.Plan), Planned.Recipients);
}

// Over the recipients the last run did not reach, on the route as it is now (the settings may
// have been mended since).
void Tf_main::ButtonRetryFailedClick()
{
    if (FRun->Active())
        return;
    const std::optional<TRunHistory> History = NewestRun();
    if (!History)
        return;
    TPlannedRun Planned = CvPlanRetryFailed(*History, FSession.Route(), FSession.DelaySeconds(),
                                            CvDefaultRunsFolder(), FRun->Clock());
    StartRun(std::move(Planned.Plan), Planned.Recipients);
}

void Tf_main::RefreshRetryButton()
{
    bool Show = false;
    try {
        if (const std::optional<TRunHistory> History = NewestRun();
            History && History->Unreadable.isEmpty())
            for (TOutcomeKind Kind :
                 {TOutcomeKind::Failed, TOutcomeKind::Aborted, TOutcomeKind::Unknown})
                Show = Show || !History->Positions(Kind).isEmpty();
    } catch (const ECvException&) {
        // A run folder that cannot be read offers nothing to retry.
    }
    ButtonRetryFailed->setVisible(Show && !FRun->Active());
}
