// The current recipient's message before the mailing: the preview (a window of its own) and the
// test send of that message to an address the user gives.
#include "app/u_main.h"

#include "app/PreviewWindow.h"
#include "app/WindowDeliverer.h"
#include "mailing/job/DeliveryAddresses.h"
#include "mailing/session/TestSend.h"
#include "platform/ui/CvUserInterface.h"

#include <QPushButton>

void Tf_main::CreateTestSend()
{
    FTestSendDeliverer = std::make_unique<TWindowDeliverer>(FTestSendRoutes, FTestDeliverer);
    FTestSend = std::make_unique<TTestSend>(*FTestSendDeliverer);
    connect(FTestSend.get(), &TTestSend::Ended, this,
            [this](const QString& ALine) { FUI.Guarded([&] { TestSendEnded(ALine); }); });
}

TPreviewWindow* Tf_main::Preview() const
{
    return FPreview;
}

bool Tf_main::SendingTest() const
{
    return FTestSend->Active();
}

void Tf_main::ButtonPreviewClick()
{
    if (!FPreview)
        FPreview = new TPreviewWindow(
            FUI, FSession, [this] { return AskMessageFileName(); }, this);
    FPreview->show();
    FPreview->raise();
    FPreview->activateWindow();
    FPreview->Refresh();
}

void Tf_main::ButtonSendTestClick()
{
    if (Sending() || SendingTest())
        return;
    if (const QString Problem = TTestSend::Problem(FSession); !Problem.isEmpty()) {
        FUI.ShowMessage(TCvMessageKind::Error, Problem);
        return;
    }
    const TEntryList& Recipients = FSession.Recipients();
    TCvEMailAddressItem Sender;
    const QString Offered =
        ParseSender(FSession.Sender(), &Sender) ? Sender.Address() : FSession.Sender().trimmed();
    const std::optional<QString> Address =
        FUI.AskText(QStringLiteral("Send the message of %1 as a test to:")
                        .arg(Recipients.Entry(Recipients.CurrentIndex())),
                    Offered);
    if (!Address)
        return;
    if (const QString Problem = TTestSend::AddressProblem(*Address); !Problem.isEmpty()) {
        FUI.ShowMessage(TCvMessageKind::Error, Problem);
        return;
    }
    FTestSend->Start(FSession, Recipients.CurrentIndex(), *Address);
    RefreshSendButtons();
}

void Tf_main::TestSendEnded(const QString& ALine)
{
    AddLogLine(ALine, QString()); // about no recipient of a run
    RefreshSendButtons();
}

void Tf_main::RefreshSendButtons()
{
    const bool Testing = SendingTest();
    ButtonSendTest->setEnabled(!Testing && !FRun->Active());
    Button1->setEnabled(!Testing);
    ButtonRetryFailed->setEnabled(!Testing);
    ButtonSendRest->setEnabled(!Testing);
}
