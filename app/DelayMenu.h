#pragma once
// The delay menu of the Start button: a submenu "Time Delay Setting" with ten radio items, one
// per delay between two sends, and "Cancel".

#include <QString>
#include <array>

class QAction;
class QMenu;
class QWidget;

struct TDelayItem {
    const char* Name; // object name of the menu item
    const char* Caption;
    int Seconds;
};

inline constexpr int DefaultDelaySeconds = 30;

inline constexpr std::array<TDelayItem, 10> DelayItems = {{
    {"N1s1", "1 s", 1},
    {"N3s1", "3 s", 3},
    {"N5s1", "5 s", 5},
    {"N10s1", "10 s", 10},
    {"N20s1", "20 s", 20},
    {"N30s1", "30 s", 30},
    {"N1min1", "1 min", 60},
    {"N10min1", "10 min", 600},
    {"N30min1", "30 min", 1800},
    {"N1h1", "1 h", 3600},
}};

class TDelayMenu {
public:
    // The menu and its items become children of AOwner; "30 s" is checked.
    explicit TDelayMenu(QWidget* AOwner);

    QMenu* Menu() const { return FMenu; }
    const std::array<QAction*, DelayItems.size()>& Items() const { return FItems; }
    // Seconds of the first checked item other than "30 s"; 30 when none is.
    int SelectedSeconds() const;
    // Checks the item of ASeconds; a number without an item leaves the menu as it is.
    void CheckItemFor(int ASeconds);

private:
    QMenu* FMenu;
    std::array<QAction*, DelayItems.size()> FItems{};
};
