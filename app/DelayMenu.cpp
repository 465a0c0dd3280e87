/*
 * Builds the popup menu from the DelayItems table and converts between its checked item and
 * seconds. FItems[I] belongs to DelayItems[I], which both lookups rely on, and the exclusive
 * action group unchecks the old item when another is checked.
 */
#include "app/DelayMenu.h"

#include <QActionGroup>
#include <QMenu>

TDelayMenu::TDelayMenu(QWidget* AOwner) : FMenu(new QMenu(AOwner))
{
    FMenu->setObjectName(QStringLiteral("PopupMenu2_TimeDelay"));
    QMenu* Submenu = FMenu->addMenu(QStringLiteral("Time Delay Setting"));
    Submenu->setObjectName(QStringLiteral("imeDelaySetting1"));
    Submenu->menuAction()->setObjectName(QStringLiteral("imeDelaySetting1"));
    auto* Group = new QActionGroup(FMenu);
    for (std::size_t I = 0; I < DelayItems.size(); ++I) {
        QAction* Item = Submenu->addAction(QString::fromLatin1(DelayItems[I].Caption));
        Item->setObjectName(QString::fromLatin1(DelayItems[I].Name));
        Item->setCheckable(true);
        Item->setChecked(DelayItems[I].Seconds == DefaultDelaySeconds);
        Group->addAction(Item);
        FItems[I] = Item;
    }
    FMenu->addAction(QStringLiteral("Cancel"))->setObjectName(QStringLiteral("Cancel2"));
}

int TDelayMenu::SelectedSeconds() const
{
    for (std::size_t I = 0; I < DelayItems.size(); ++I) {
        if (DelayItems[I].Seconds != DefaultDelaySeconds && FItems[I]->isChecked())
            return DelayItems[I].Seconds;
    }
    return DefaultDelaySeconds;
}

void TDelayMenu::CheckItemFor(int ASeconds)
{
    // 600 checks "10 min" and the group clears "30 s"; 45 matches nothing. setChecked does not
    // emit triggered, so handlers connected to that signal stay quiet.
    for (std::size_t I = 0; I < DelayItems.size(); ++I) {
        if (DelayItems[I].Seconds == ASeconds)
            FItems[I]->setChecked(true);
    }
}
