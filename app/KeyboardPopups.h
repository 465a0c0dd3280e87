#pragma once
// The window's keyboard commands that have no control of their own: Shift+F10 and the Menu key
// open the pop-up menu of the focused control (laptops without a Menu key reach the delay and
// the list commands this way), Ctrl+Q closes the window (as the title bar's close does, so a
// run under way is asked about first).
//
// Thread: the user-interface thread.

#include <QList>
#include <QPair>

class QMenu;
class QWidget;

// AMenus: each control with a pop-up menu and the menu; a focused control inside one of them
// (a field of a panel) opens that control's menu. Controls without one keep their own
// behaviour (a field's edit menu).
void CvInstallKeyboardCommands(QWidget* AWindow, const QList<QPair<QWidget*, QMenu*>>& AMenus);
