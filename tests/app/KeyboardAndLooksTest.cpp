// The window's keyboard commands and looks, as a user meets them: Shift+F10 and the Menu key
// open the focused control's pop-up menu, Ctrl+Q closes the window, and the home-page link takes
// the palette's link colour. Keys go through the toolkit's shortcut handling as typed keys do.
#include "WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <cstdlib>

namespace {

using TKeyboardAndLooksTest = TWindowTest;

void ShowActive(Tf_main& W)
{
    W.show();
    W.activateWindow();
    QElapsedTimer Clock;
    Clock.start();
    while (!W.isActiveWindow() && Clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(W.isActiveWindow());
}

TEST_F(TKeyboardAndLooksTest, ShiftF10AndTheMenuKeyOpenTheFocusedControlsMenu)
{
    Tf_main& W = Restart();
    ShowActive(W);
    const struct {
        const char* Control;
        QWidget* Tab;
        QWidget* Focus;
        QMenu* Menu;
    } Rows[] = {
        {"recipient list", W.TabSheet2, W.ListBox2, W.PopupMenu1_Recipients},
        {"Sender field", W.TabSheet1, W.Edit1, W.PopupMenu3_eMail},
        {"Body Text field", W.TabSheet1, W.Memo1, W.PopupMenu3_eMail},
        {"Start button", W.TabSheet3, W.Button1, W.DelayMenu.Menu()},
        {"log", W.TabSheet3, W.ListBox3, W.PopupMenu4_Log},
    };
    const struct {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    } Keys[] = {{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                {"Menu", Qt::Key_Menu, Qt::NoModifier}};
    for (const auto& Row : Rows)
        for (const auto& Key : Keys) {
            SCOPED_TRACE(std::string(Row.Control) + ", " + Key.Name);
            ShowActive(W); // a closed menu may leave no window active offscreen
            W.PageControl1->setCurrentWidget(Row.Tab);
            Row.Focus->setFocus();
            QApplication::processEvents();
            ASSERT_EQ(QApplication::focusWidget(), Row.Focus);
            QTest::keyClick(Row.Focus, Key.Key, Key.Modifiers);
            EXPECT_TRUE(Row.Menu->isVisible());
            Row.Menu->hide();
            QApplication::processEvents();
        }
}

TEST_F(TKeyboardAndLooksTest, CtrlQClosesTheWindow)
{
    Tf_main& W = Restart();
    ShowActive(W);
    W.Edit1->setFocus();
    QTest::keyClick(W.Edit1, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(W.isVisible());
    EXPECT_TRUE(W.Edit1->text().isEmpty()) << "the key typed nothing";
}

// How many pixels of AWidget as drawn have the colour AColour (a small tolerance for the
// blending at the glyphs' edges).
int PixelsOfColour(QWidget* AWidget, const QColor& AColour)
{
    const QImage Image = AWidget->grab().toImage();
    int Count = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QColor Pixel = Image.pixelColor(X, Y);
            if (std::abs(Pixel.red() - AColour.red()) <= 8 &&
                std::abs(Pixel.green() - AColour.green()) <= 8 &&
                std::abs(Pixel.blue() - AColour.blue()) <= 8)
                ++Count;
        }
    return Count;
}

TEST_F(TKeyboardAndLooksTest, TheHomePageLinkTakesThePalettesLinkColour)
{
    const QPalette Saved = QApplication::palette();
    // A dark palette, where a fixed dark blue could not be read; then another one while the
    // window is open.
    QPalette Dark = Saved;
    Dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    Dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    Dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    QApplication::setPalette(Dark);
    Tf_main& W = Restart();
    W.show();
    QApplication::processEvents();
    EXPECT_GT(PixelsOfColour(W.Label17, QColor(0x8a, 0xb4, 0xf8)), 0);
    EXPECT_EQ(PixelsOfColour(W.Label17, QColor(0, 0, 128)), 0) << "no navy";

    QPalette Other = Dark;
    Other.setColor(QPalette::Link, QColor(0x40, 0xc0, 0x80));
    QApplication::setPalette(Other);
    QApplication::processEvents();
    EXPECT_GT(PixelsOfColour(W.Label17, QColor(0x40, 0xc0, 0x80)), 0);
    QApplication::setPalette(Saved);
}

} // namespace
