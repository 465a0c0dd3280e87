#include "platform/ui/CvQtUserInterface.h"

#include "platform/ui/CvFileFilter.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString ApplicationTitle = QStringLiteral("Corvelle");

// The window a box belongs to: the active one, else (the program's window is not active while a
// run reports, or before it was first activated) the program's own visible window. A box with
// an owner opens centred on it; one without opens wherever the desktop puts it.
QWidget* BoxOwner()
{
    if (QWidget* Active = QApplication::activeWindow())
        return Active;
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(Window) && Window->isVisible())
            return Window;
    return nullptr;
}

// Centred on the owner's frame, as far as the owner's screen allows. The box must be shown: a
// message box takes its final size only then.
void CentreOn(QWidget& ABox, const QWidget& AOwner)
{
    QRect Place(QPoint(), ABox.frameGeometry().size());
    Place.moveCenter(AOwner.frameGeometry().center());
    if (const QScreen* Screen = AOwner.screen()) {
        const QRect Room = Screen->availableGeometry();
        Place.moveLeft(std::max(Room.left(), std::min(Place.left(), Room.right() - Place.width())));
        Place.moveTop(std::max(Room.top(), std::min(Place.top(), Room.bottom() - Place.height())));
    }
    ABox.move(Place.topLeft());
}

// A box is a window of its own: it shows the font of the window it belongs to (AOwner, made by
// BoxOwner) and opens centred on it.
int ExecDialog(QDialog& ABox, QWidget* AOwner)
{
    if (AOwner) {
        ABox.setFont(AOwner->font());
        // Shown first (modal already) so that it is centred at its final size.
        ABox.setWindowModality(Qt::ApplicationModal);
        ABox.show();
        CentreOn(ABox, *AOwner);
    }
    return ABox.exec();
}

int ExecBox(QMessageBox& ABox, QWidget* AOwner)
{
    ABox.setTextFormat(Qt::PlainText);
    return ExecDialog(ABox, AOwner);
}

int ExecMessageBox(QMessageBox::Icon AIcon, const QString& AText,
                   QMessageBox::StandardButtons AButtons)
{
    QWidget* Owner = BoxOwner();
    QMessageBox Box(AIcon, ApplicationTitle, AText, AButtons, Owner);
    return ExecBox(Box, Owner);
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
    QWidget* Owner = BoxOwner();
    QMessageBox Box(QMessageBox::Question, ApplicationTitle, AText, QMessageBox::NoButton, Owner);
    QList<QAbstractButton*> Buttons;
    for (qsizetype I = 0; I < AButtons.size(); ++I)
        Buttons << Box.addButton(AButtons[I], I + 1 == AButtons.size() ? QMessageBox::RejectRole
                                                                       : QMessageBox::AcceptRole);
    if (Buttons.isEmpty())
        return 0;
    Box.setDefaultButton(qobject_cast<QPushButton*>(Buttons.last()));
    Box.setEscapeButton(Buttons.last());
    ExecBox(Box, Owner);
    const qsizetype Pressed = Buttons.indexOf(Box.clickedButton());
    return int(Pressed < 0 ? Buttons.size() - 1 : Pressed);
}

std::optional<QString> TCvQtUserInterface::AskText(const QString& AText, const QString& ADefault)
{
    QWidget* Owner = BoxOwner();
    QInputDialog Box(Owner);
    Box.setWindowTitle(ApplicationTitle);
    Box.setInputMode(QInputDialog::TextInput);
    Box.setLabelText(AText);
    Box.setTextValue(ADefault);
    if (ExecDialog(Box, Owner) != QDialog::Accepted)
        return std::nullopt;
    return Box.textValue();
}

std::optional<QDateTime> TCvQtUserInterface::AskDateTime(const QString& AText,
                                                         const QDateTime& ADefault,
                                                         const QDateTime& AEarliest)
{
    QWidget* Owner = BoxOwner();
    QDialog Box(Owner);
    Box.setWindowTitle(ApplicationTitle);
    auto* Layout = new QVBoxLayout(&Box);
    auto* Label = new QLabel(AText, &Box);
    Label->setTextFormat(Qt::PlainText);
    Layout->addWidget(Label);
    auto* Field = new QDateTimeEdit(ADefault, &Box);
    Field->setObjectName(QStringLiteral("DateTimeAnswer"));
    Field->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    Field->setCalendarPopup(true);
    Field->setMinimumDateTime(AEarliest);
    Label->setBuddy(Field);
    Layout->addWidget(Field);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Box);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Box, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Box, &QDialog::reject);
    Layout->addWidget(Buttons);
    if (ExecDialog(Box, Owner) != QDialog::Accepted)
        return std::nullopt;
    return Field->dateTime();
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
    // A timer left running after an early return would cut a later pump short.
    FWakeUp.stop();
}

void TCvQtUserInterface::Terminate()
{
    // quit() does nothing when no event loop is running, so the flag alone carries the request
    // then.
    FTerminated = true;
    QCoreApplication::quit();
}

void TCvQtUserInterface::DisableAllWindows()
{
    // Only the outermost call acts: two calls raise the depth to 2, and windows come back at the
    // second EnableAllWindows.
    if (FDisableDepth++ > 0)
        return;
    for (QWidget* Window : QApplication::topLevelWidgets()) {
        // A window that was already disabled is not listed, so it stays disabled afterwards.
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
        // The QPointer is null when the window was destroyed in the meantime.
        if (Window)
            Window->setEnabled(true);
    }
    FDisabledWindows.clear();
}
