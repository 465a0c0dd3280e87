// The Qt seam's message boxes open centred on the program's window, also when that window is
// not the active one (a run reporting while the user works elsewhere), and near a screen edge
// as far as the screen allows.
#include "platform/ui/CvQtUserInterface.h"

#include "WindowFixture.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Shows a box through AShow and answers it once it is up; its frame as it was shown.
QRect BoxFrame(const std::function<void()>& AShow)
{
    QRect Frame;
    QTimer Answer;
    QObject::connect(&Answer, &QTimer::timeout, [&] {
        if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Frame = Box->frameGeometry();
            Box->done(QMessageBox::No);
        }
    });
    Answer.start(10);
    AShow();
    return Frame;
}

TEST(TCvQtMessageBoxTest, EveryBoxIsCentredOnTheWindow)
{
    EnsureTestApplication();
    TCvQtUserInterface UI;
    QMainWindow Window;
    Window.setGeometry(120, 90, 635, 355);
    Window.show();
    QApplication::processEvents();
    const QRect Screen = Window.screen()->availableGeometry();
    const struct {
        const char* Case;
        std::function<void()> Show;
    } Rows[] = {
        {"information", [&] { UI.ShowMessage(TCvMessageKind::Information, "File saved."); }},
        {"error, long text",
         [&] {
             UI.ShowMessage(TCvMessageKind::Error,
                            "The server's certificate is not trusted: self-signed certificate "
                            "(CN=localhost)");
         }},
        {"question", [&] { UI.AskYesNo("Are you sure?"); }},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Case);
        const QRect Frame = BoxFrame(Row.Show);
        ASSERT_TRUE(Frame.isValid()) << "no box was shown";
        EXPECT_LE((Frame.center() - Window.frameGeometry().center()).manhattanLength(), 2)
            << Frame.center().x() << "," << Frame.center().y();
        EXPECT_TRUE(Screen.contains(Frame));
    }
}

} // namespace
