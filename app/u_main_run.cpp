// The mailing run as the window shows it: Start/Abort, Pause/Continue, the delay menu, the
// progress, the log and saving the log. The run itself is a TMailingRun.
#include "app/u_main.h"

#include "app/WindowRecipients.h"
#include "mailing/job/DeliveryAddresses.h"
#include "mailing/run/RunJournal.h"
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

// Deliveries go to the window's stand-in when one is set, else to the real routes. Called on
// the run's worker thread.
class TWindowDeliverer : public TDeliverer {
public:
    TWindowDeliverer(TDeliverer& ARoutes, const std::atomic<TDeliverer*>& AStandIn)
        : FRoutes(ARoutes), FStandIn(AStandIn)
    {
    }
    TDeliveryOutcome Deliver(const TDeliveryRequest& ARequest) override
    {
        TDeliverer* standIn = FStandIn.load();
        return (standIn ? *standIn : FRoutes).Deliver(ARequest);
    }

private:
    TDeliverer& FRoutes;
    const std::atomic<TDeliverer*>& FStandIn;
};

} // namespace

void Tf_main::CreateRun()
{
    FDeliverer = std::make_unique<TWindowDeliverer>(FRouteDeliverer, FTestDeliverer);
    FRunRecipients = std::make_unique<TWindowRecipients>(FRecipients);
    TMailingRun::THooks hooks{[this] { return selectedDelayInSeconds; },
                              [this] { return CurrentRoute(); }};
    FRun = std::make_unique<TMailingRun>(*FDeliverer, *FRunRecipients, std::move(hooks));
    connect(FRun.get(), &TMailingRun::StateChanged, this,
            [this] { FUI.Guarded([this] { OnRunStateChanged(); }); });
    connect(FRun.get(), &TMailingRun::PositionChanged, this,
            [this](int APosition, int ACount) { OnRunPosition(APosition, ACount); });
    connect(FRun.get(), &TMailingRun::LogLine, this,
            [this](const QString& AText) { AddLogLine(AText); });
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
        cancelSending = true;
        FAbortClickedAt = QDateTime::currentDateTime();
        FRun->Abort();
        return;
    }
    // The second click of a double click on "Abort" arrives once the run has ended; it must not
    // start the whole mailing again.
    if (FAbortClickedAt.isValid() && FAbortClickedAt.msecsTo(QDateTime::currentDateTime()) <
                                         QGuiApplication::styleHints()->mouseDoubleClickInterval())
        return;
    if (FRecipients.Count() == 0) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("No recipients listed."));
        return;
    }
    // A sender that is not one valid address would fail every message alike.
    if (!Edit1->text().isEmpty() && !ParseSender(Edit1->text())) {
        FUI.ShowMessage(TCvMessageKind::Error, InvalidSenderMessage());
        return;
    }
    if (const QString Problem = CvRouteProblem(CurrentRoute()); !Problem.isEmpty()) {
        FUI.ShowMessage(TCvMessageKind::Error, Problem);
        return;
    }
    StartNewRun();
}

void Tf_main::BuildMailJob(TMailJob& VMail, QStringList& VBody) const
{
    VMail.Clear();
    VMail.SetValue(QStringLiteral("sender"), Edit1->text());
    VMail.SetValue(QStringLiteral("subject"), Edit2->text());
    VBody = BodyLines();
    const QStringList Attachments = FAttachments.Entries();
    for (qsizetype I = 0; I < Attachments.size(); ++I)
        VMail.SetValue(QStringLiteral("attachment") + Decimal(I), Attachments[I]);
}

void Tf_main::StartNewRun()
{
    TRunPlan Plan;
    BuildMailJob(Plan.Mail, Plan.Body);
    Plan.Passes = FRecipients.Count();
    const TRouteSettings Route = CurrentRoute();
    Plan.Journal = NewJournal({Plan.Mail, Plan.Body, Route, FRecipients.Entries()});
    Plan.Preface = MissingAttachmentLines(Plan.Mail, Route);
    StartRun(std::move(Plan), std::nullopt);
}

// The SMTP route sends without an attachment whose file is gone; the log says so once, at the
// start. (The mail program refuses such a message instead.)
QStringList Tf_main::MissingAttachmentLines(const TMailJob& AMail, const TRouteSettings& ARoute)
{
    QStringList Lines;
    if (ARoute.UseMapi)
        return Lines;
    for (const QString& Path : AMail.Attachments())
        if (!QFileInfo(Path).isFile())
            Lines << QStringLiteral("Attachment not found, sent without it: ") + Path;
    return Lines;
}

// A run is recorded before anything is sent; without its record it does not start.
std::shared_ptr<TRunJournal> Tf_main::NewJournal(const TRunRecord& ARecord)
{
    const QString RunsFolder = CvDefaultRunsFolder();
    if (RunsFolder.isEmpty())
        throw ECvFileError(
            QStringLiteral("The data folder is unknown, so the run cannot be recorded."));
    TRunRecord Record = ARecord;
    Record.Route = CvWithoutSecrets(Record.Route);
    return TRunJournal::Create(RunsFolder, Record, QDateTime::currentDateTime());
}

void Tf_main::StartRun(TRunPlan APlan, const std::optional<QStringList>& AFixed)
{
    if (AFixed)
        FRunRecipients->UseFixed(*AFixed);
    else
        FRunRecipients->UseLive();
    RefreshMissingAttachments();
    ListBox3->clear();
    ProgressBar1->setValue(0);
    // A range of 0..0 would turn the bar into a busy indicator; one recipient counts as 0..1.
    ProgressBar1->setMaximum(std::max(APlan.Passes - 1, 1));
    ProgressBar1->setValue(APlan.First);
    FShownRun = APlan.Journal ? APlan.Journal->Folder() : QString();
    SaveLogAs1->setEnabled(!FShownRun.isEmpty());
    cancelSending = false;
    ButtonRetryFailed->setVisible(false);
    FRun->Start(std::move(APlan));
}

void Tf_main::OnRunStateChanged()
{
    const bool Active = FRun->Active();
    sendingMails = Active;
    pauseSending = FRun->Paused() || FRun->PauseRequested();
    Button1->setText(Active ? QStringLiteral("Abort") : QStringLiteral("Start"));
    Button7->setVisible(Active);
    Button7->setEnabled(FRun->State() != TMailingRun::TState::Ending);
    Button7->setText(pauseSending ? QStringLiteral("Continue") : QStringLiteral("Pause"));
    if (!Active)
        Label10->setText(QStringLiteral("0/0"));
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

void Tf_main::AddLogLine(const QString& AText)
{
    ListBox3->insertItem(0, AText);
}

void Tf_main::Button7Click()
{
    if (FRun->Paused() || FRun->PauseRequested())
        FRun->Continue();
    else
        FRun->Pause();
}

void Tf_main::N3s1Click()
{
    selectedDelayInSeconds = DelayMenu.SelectedSeconds();
}

void Tf_main::SaveLogAs1Click()
{
    if (FShownRun.isEmpty())
        return;
    const QString FileName = AskSaveFileName(TFileKind::Log, CsvFilter);
    if (FileName.isEmpty())
        return;
    const QString Journal = QDir(FShownRun).filePath(TRunJournal::FileName);
    if (QFile::exists(FileName))
        QFile::remove(FileName);
    if (!QFile::copy(Journal, FileName))
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("Failed to save file."));
}
