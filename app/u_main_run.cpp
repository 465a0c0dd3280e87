// The mailing run as the window shows it: Start/Abort, Pause/Continue, the delay menu, the
// progress, the log and saving the log. The run itself is a TMailingRun.
#include "app/u_main.h"

#include "app/WindowDeliverer.h"

#include "mailing/run/LogExport.h"
#include "mailing/run/RunJournal.h"
#include "mailing/run/RunPlanner.h"
#include "mailing/session/SessionRecipients.h"
#include "mailing/settings/SettingsAutosave.h"
#include "mailing/text/TextHelpers.h"
#include "platform/CvTextFile.h"
#include "platform/ui/CvUserInterface.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleHints>

#include <algorithm>
#include <cstdio>

namespace {

const QString CsvFilter = QStringLiteral("CSV files (*.csv)|*.csv");

QString Decimal(qint64 AValue)
{
    return IntToStrPadded(0, AValue);
}

} // namespace

void Tf_main::CreateRun()
{
    FDeliverer = std::make_unique<TWindowDeliverer>(FRouteDeliverer, FTestDeliverer);
    FRunRecipients = std::make_unique<TSessionRecipients>(FSession.Recipients());
    TMailingRun::THooks hooks{[this] { return FSession.DelaySeconds(); },
                              [this] { return FSession.Route(); }};
    FRun = std::make_unique<TMailingRun>(*FDeliverer, *FRunRecipients, std::move(hooks));
    connect(FRun.get(), &TMailingRun::StateChanged, this,
            [this] { FUI.Guarded([this] { OnRunStateChanged(); }); });
    connect(FRun.get(), &TMailingRun::PositionChanged, this,
            [this](int APosition, int ACount) { OnRunPosition(APosition, ACount); });
    connect(FRun.get(), &TMailingRun::LogLine, this,
            [this](const QString& AText, const QString& AEntry) { AddLogLine(AText, AEntry); });
    // A sending limit or the scheduled start holds the run: the Send tab says until when.
    connect(FRun.get(), &TMailingRun::WaitNotice, this, [this](const QString& AText) {
        LabelWaiting->setText(AText);
        LabelWaiting->setVisible(!AText.isEmpty());
    });
    connect(FRun.get(), &TMailingRun::Ended, this,
            [this](TMailingRun::TEnd AHow) { FUI.Guarded([&] { OnRunEnded(AHow); }); });
    connect(FRun.get(), &TMailingRun::RunError, this, [this](const QString& AMessage) {
        // No box may open while the program is closing; the message still reaches the user.
        if (FUI.Terminated())
            std::fprintf(stderr, "corvelle: %s\n", AMessage.toUtf8().constData());
        else
            FUI.ShowMessage(TCvMessageKind::Error, AMessage);
    });
}

void Tf_main::Button1Click()
{
    if (FRun->Active()) {
        FAbortClickedAt = QDateTime::currentDateTime();
        FRun->Abort();
        return;
    }
    // The second click of a double click on "Abort" arrives once the run has ended; it must not
    // start the whole mailing again.
    if (FAbortClickedAt.isValid() && FAbortClickedAt.msecsTo(QDateTime::currentDateTime()) <
                                         QGuiApplication::styleHints()->mouseDoubleClickInterval())
        return;
    if (const QString Problem = FSession.StartProblem(); !Problem.isEmpty()) {
        FUI.ShowMessage(TCvMessageKind::Error, Problem);
        return;
    }
    StartNewRun();
}

namespace {

// The default start: the next full hour.
QDateTime NextFullHour(const QDateTime& ANow)
{
    const QTime Now = ANow.time();
    return QDateTime(ANow.date(), QTime(Now.hour(), 0)).addSecs(3600);
}

} // namespace

void Tf_main::StartAt1Click()
{
    if (FRun->Active())
        return;
    if (const QString Problem = FSession.StartProblem(); !Problem.isEmpty()) {
        FUI.ShowMessage(TCvMessageKind::Error, Problem);
        return;
    }
    const QDateTime Now = QDateTime::currentDateTime();
    const std::optional<QDateTime> At = FUI.AskDateTime(
        QStringLiteral("Start the mailing run at (local time):"), NextFullHour(Now), Now);
    if (!At)
        return;
    // A time that has passed by now (the box does not keep up with the clock) starts at once,
    // as corvelle-deliver --start-at does.
    StartNewRun(*At > QDateTime::currentDateTime() ? *At : QDateTime());
}

void Tf_main::StartRun(TPlannedRun APlanned, const QDateTime& AStartAt)
{
    TRunPlan& Plan = APlanned.Plan;
    // Recorded with the run before anything else, so that a restart keeps the schedule (or,
    // for a resumed run started now, drops it).
    CvScheduleStart(Plan, AStartAt);
    Plan.RetryIntervalsSeconds = FSession.RetryIntervals();
    // A resumed run's account is the one its record names.
    const TRouteSettings Route = APlanned.Route ? *APlanned.Route : FSession.Route();
    CvPlanSendingLimits(Plan, FSession.LimitsOf(Route), Route, CvDefaultRunsFolder(),
                        FRun->Clock());
    LabelWaiting->setVisible(false);
    // As AskBeforeRun read it just before.
    Plan.DoNotSend = FDoNotSend.Addresses();
    FRunRecipients->UseFixed(APlanned.Recipients, APlanned.Columns, APlanned.Fields);
    RefreshMissingAttachments();
    ListBox3->clear();
    ProgressBar1->setValue(0);
    // A range of 0..0 would turn the bar into a busy indicator; one recipient counts as 0..1.
    ProgressBar1->setMaximum(std::max(Plan.Passes - 1, 1));
    ProgressBar1->setValue(Plan.First);
    FShownRun = Plan.Journal ? Plan.Journal->Folder() : QString();
    SaveLogAs1->setEnabled(!FShownRun.isEmpty());
    ButtonRetryFailed->setVisible(false);
    ButtonSendRest->setVisible(false);
    // What a run starts with is on disk before anything is sent.
    FAutosave->SaveNow();
    FRun->Start(std::move(Plan));
}

void Tf_main::OnRunStateChanged()
{
    const bool Active = FRun->Active();
    const bool Pausing = FRun->Paused() || FRun->PauseRequested();
    Button1->setText(Active ? QStringLiteral("Abort") : QStringLiteral("Start"));
    Button7->setVisible(Active);
    Button7->setEnabled(FRun->State() != TMailingRun::TState::Ending);
    Button7->setText(Pausing ? QStringLiteral("Continue") : QStringLiteral("Pause"));
    if (!Active)
        Label10->setText(QStringLiteral("0/0"));
    RefreshSendButtons();
}

void Tf_main::OnRunPosition(int APosition, int ACount)
{
    ProgressBar1->setValue(APosition);
    Label10->setText(Decimal(APosition) + QLatin1Char('/') + Decimal(ACount));
}

// An aborted or failed run leaves the bar at the position it reached.
void Tf_main::OnRunEnded(TMailingRun::TEnd AHow)
{
    if (AHow == TMailingRun::TEnd::Completed)
        ProgressBar1->setValue(ProgressBar1->maximum());
    if (!FUI.Terminated())
        RefreshRetryButton();
}

void Tf_main::AddLogLine(const QString& AText, const QString& AEntry)
{
    auto* Item = new QListWidgetItem(AText);
    Item->setData(Qt::UserRole, AEntry);
    ListBox3->insertItem(0, Item);
}

void Tf_main::Button7Click()
{
    if (FRun->Paused() || FRun->PauseRequested())
        FRun->Continue();
    else
        FRun->Pause();
}

void Tf_main::BindDelay()
{
    connect(&FSession, &TMailingSession::DelayChanged, this,
            [this] { DelayMenu.CheckItemFor(FSession.DelaySeconds()); });
}

void Tf_main::N3s1Click()
{
    FSession.SetDelaySeconds(DelayMenu.SelectedSeconds());
}

void Tf_main::SaveLogAs1Click()
{
    if (FShownRun.isEmpty())
        return;
    const QString FileName = AskSaveFileName(TFileKind::Log, CsvFilter);
    if (FileName.isEmpty())
        return;
    try {
        CvSaveLogCopy(FShownRun, FileName);
    } catch (const ECvFileError& AError) {
        FUI.ShowMessage(TCvMessageKind::Error, AError.Message());
    }
}
