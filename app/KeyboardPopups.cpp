#include "app/KeyboardPopups.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>

namespace {

// Where a menu opened from the keyboard appears: at a list's current row, else inside the
// control's top left corner, where the eye already is.
QPoint MenuPlace(QWidget* AControl)
{
    if (const auto* List = qobject_cast<QAbstractItemView*>(AControl)) {
        const QRect Row = List->visualRect(List->currentIndex());
        if (Row.isValid() && List->viewport()->rect().intersects(Row))
            return List->viewport()->mapToGlobal(Row.center());
    }
    return AControl->mapToGlobal(QPoint(4, AControl->height() / 2));
}

void OpenMenuOfFocus(const QList<QPair<QWidget*, QMenu*>>& AMenus)
{
    QWidget* Focused = QApplication::focusWidget();
    for (QWidget* Control = Focused; Control; Control = Control->parentWidget())
        for (const auto& [Owner, Menu] : AMenus)
            if (Owner == Control) {
                Menu->popup(MenuPlace(Focused));
                return;
            }
    // No menu of ours: the control's own (a field's edit menu), as a right click would.
    if (Focused) {
        QContextMenuEvent Event(QContextMenuEvent::Keyboard, QPoint(4, Focused->height() / 2),
                                MenuPlace(Focused));
        QApplication::sendEvent(Focused, &Event);
    }
}

} // namespace

void CvInstallKeyboardCommands(QWidget* AWindow, const QList<QPair<QWidget*, QMenu*>>& AMenus)
{
    for (const QKeySequence& Keys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* Shortcut = new QShortcut(Keys, AWindow);
        QObject::connect(Shortcut, &QShortcut::activated, AWindow,
                         [AMenus] { OpenMenuOfFocus(AMenus); });
    }
    auto* Quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), AWindow);
    QObject::connect(Quit, &QShortcut::activated, AWindow, [AWindow] { AWindow->close(); });
}
