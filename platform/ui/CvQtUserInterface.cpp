#include "platform/ui/CvQtUserInterface.h"

#include "platform/ui/CvFileFilter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

const QString ApplicationTitle = QStringLiteral("Corvelle");

int ExecMessageBox(QMessageBox::Icon AIcon, const QString& AText,
                   QMessageBox::StandardButtons AButtons)
{
    QWidget* Owner = QApplication::activeWindow();
    QMessageBox Box(AIcon, ApplicationTitle, AText, AButtons, Owner);
    Box.setTextFormat(Qt::PlainText);
    // A box is a window of its own: it shows the font of the window it belongs to.
    if (Owner)
        Box.setFont(Owner->font());
    return Box.exec();
}

} // namespace

TCvQtUserInterface::TCvQtUserInterface()
{
    FWakeUp.setSingleShot(true);
}

TCvQtUserInterface::~TCvQtUserInterface() = default;

void TCvQtUserInterface::ShowMessage(TCvMessageKind AKind, const QString& AText)
{
    ExecMessageBox(AKind == TCvMessageKind::Error ? QMessageBox::Critical
                                                  : QMessageBox::Information,
                   AText, QMessageBox::Ok);
}

bool TCvQtUserInterface::AskYesNo(const QString& AText)
{
    return ExecMessageBox(QMessageBox::Question, AText, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

int TCvQtUserInterface::AskChoice(const QString& AText, const QStringList& AButtons)
{
    QWidget* Owner = QApplication::activeWindow();
    QMessageBox Box(QMessageBox::Question, ApplicationTitle, AText, QMessageBox::NoButton, Owner);
    Box.setTextFormat(Qt::PlainText);
    if (Owner)
        Box.setFont(Owner->font());
    QList<QAbstractButton*> Buttons;
    for (qsizetype I = 0; I < AButtons.size(); ++I)
        Buttons << Box.addButton(AButtons[I], I + 1 == AButtons.size() ? QMessageBox::RejectRole
                                                                       : QMessageBox::AcceptRole);
    if (Buttons.isEmpty())
        return 0;
    Box.setDefaultButton(qobject_cast<QPushButton*>(Buttons.last()));
    Box.setEscapeButton(Buttons.last());
    Box.exec();
    const qsizetype Pressed = Buttons.indexOf(Box.clickedButton());
    return int(Pressed < 0 ? Buttons.size() - 1 : Pressed);
}

QString TCvQtUserInterface::OpenFileName(const QString& AInitialFolder, const QString& AFilter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), AInitialFolder,
                                        CvQtFileFilter(AFilter));
}

QString TCvQtUserInterface::SaveFileName(const QString& AInitialFolder, const QString& AFilter)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), AInitialFolder,
                                        CvQtFileFilter(AFilter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool TCvQtUserInterface::OpenUrl(const QUrl& AUrl)
{
    return QDesktopServices::openUrl(AUrl);
}

void TCvQtUserInterface::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TCvQtUserInterface::WaitForEvents(int AMaxWaitMs)
{
    // The timer is an event source of its own: the blocking call returns at the deadline at the
    // latest, and earlier when anything else arrives.
    FWakeUp.start(std::max(0, AMaxWaitMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    FWakeUp.stop();
}

void TCvQtUserInterface::Terminate()
{
    FTerminated = true;
    QCoreApplication::quit();
}

void TCvQtUserInterface::DisableAllWindows()
{
    if (FDisableDepth++ > 0)
        return;
    for (QWidget* Window : QApplication::topLevelWidgets()) {
        if (Window->isEnabled()) {
            FDisabledWindows << Window;
            Window->setEnabled(false);
        }
    }
}

void TCvQtUserInterface::EnableAllWindows()
{
    if (FDisableDepth == 0 || --FDisableDepth > 0)
        return;
    for (const QPointer<QWidget>& Window : std::as_const(FDisabledWindows)) {
        if (Window)
            Window->setEnabled(true);
    }
    FDisabledWindows.clear();
}
