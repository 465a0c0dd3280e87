// The mailing run: Start/Abort, Pause/Continue, the delay menu and the wait between two sends.
#include "app/u_main.h"

#include "mailing/DateTimeText.h"
#include "platform/CvScopeExit.h"
#include "mailing/TextHelpers.h"
#include "platform/ui/CvUserInterface.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace {

// Longest time the wait blocks in the event loop before it looks at the clock again.
constexpr int LongestBlockMs = 200;

QString Decimal(qint64 AValue)
{
    return IntToStrPadded(0, AValue);
}

} // namespace

void Tf_main::Button1Click()
{
    if (sendingMails) {
        cancelSending = true;
        return;
    }
    if (FRecipients.Count() == 0) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("No recipients listed."));
        return;
    }
    RunMailing();
}

void Tf_main::RunMailing()
{
    pauseSending = false;
    Button7->setText(QStringLiteral("Pause"));
    Button7->setVisible(true);
    TMailJob Mail;
    QStringList Body;
    sendingMails = true;
    const TScopeExit Cleanup([this] { EndRun(); });

    Button1->setText(QStringLiteral("Abort"));
    cancelSending = false;
    int Sent = 0;
    startTime = QDateTime::currentDateTime();
    const int Passes = FRecipients.Count();
    ProgressBar1->setValue(0);
    // A range of 0..0 would turn the bar into a busy indicator; one recipient counts as 0..1.
    ProgressBar1->setMaximum(std::max(Passes - 1, 1));
    ListBox3->clear();
    BuildMailJob(Mail, Body);

    for (int I = 0; I < Passes; ++I) {
        DeliverTo(I, Mail, Body, Sent);
        if (I < FRecipients.Count() - 1)
            WaitBetweenDeliveries();
        if (cancelSending || FUI.Terminated())
            break;
    }
    ProgressBar1->setValue(ProgressBar1->maximum());
    WriteClosingLines(Sent);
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

// The list is read anew at each recipient's turn: it may have been edited during the wait.
void Tf_main::DeliverTo(int AIndex, TMailJob& VMail, const QStringList& ABody, int& VSent)
{
    VMail.SetValue(QStringLiteral("to"), FRecipients.Entry(AIndex));
    sleepTimeStart = QDateTime::currentDateTime();
    ProgressBar1->setValue(AIndex);
    Label10->setText(Decimal(AIndex) + QLatin1Char('/') + Decimal(FRecipients.Count()));
    // The delivery blocks the event loop: show the progress before it starts.
    ProgressBar1->repaint();
    Label10->repaint();
    const bool Delivered = SendEMail(winId(), VMail, ABody);
    if (Delivered)
        ++VSent;
    AddLogLine(LogTimeStamp(QDateTime::currentDateTime()) + QStringLiteral("> ") +
               FRecipients.Entry(AIndex) +
               (Delivered ? QStringLiteral(" ok.") : QStringLiteral(" failed.")));
}

// Blocks in the event loop between checks, so the window stays usable without keeping a
// processor busy. The delay counts from the start of the previous delivery and is read at
// every check. While paused only events are handled, except that the end of the program is
// still noticed (a paused run would otherwise keep a closed program alive for ever).
void Tf_main::WaitBetweenDeliveries()
{
    for (;;) {
        if (FUI.Terminated())
            return;
        int BlockMs = LongestBlockMs;
        if (!pauseSending) {
            const qint64 RemainingMs = qint64(selectedDelayInSeconds) * 1000 -
                                       sleepTimeStart.msecsTo(QDateTime::currentDateTime());
            if (RemainingMs <= 0 || cancelSending)
                return;
            BlockMs = static_cast<int>(std::min<qint64>(RemainingMs, LongestBlockMs));
        }
        FUI.WaitForEvents(BlockMs);
    }
}

void Tf_main::WriteClosingLines(int ASent)
{
    const QDateTime Now = QDateTime::currentDateTime();
    AddLogLine(LogTimeStamp(Now) + QStringLiteral("> Finished (") +
               ElapsedTimeText(startTime.msecsTo(Now)) + QLatin1Char(')'));
    AddLogLine(LogTimeStamp(Now) + QStringLiteral("> ") + Decimal(ASent) + QStringLiteral(" / ") +
               Decimal(FRecipients.Count()) + QStringLiteral(" was sent."));
}

void Tf_main::EndRun()
{
    Button1->setText(QStringLiteral("Start"));
    Label10->setText(QStringLiteral("0/0"));
    Button7->setVisible(false);
    sendingMails = false;
}

void Tf_main::AddLogLine(const QString& AText)
{
    ListBox3->insertItem(0, AText);
}

void Tf_main::Button7Click()
{
    pauseSending = !pauseSending;
    Button7->setText(pauseSending ? QStringLiteral("Continue") : QStringLiteral("Pause"));
}

void Tf_main::N3s1Click()
{
    selectedDelayInSeconds = DelayMenu.SelectedSeconds();
}
