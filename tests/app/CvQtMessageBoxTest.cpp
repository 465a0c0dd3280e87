// The Qt seam's message boxes open centred on the program's window, also when that window is
// not the active one (a run reporting while the user works elsewhere), and near a screen edge
// as far as the screen allows; the text question gives what was typed.
#include "platform/ui/CvQtUserInterface.h"

#include "WindowFixture.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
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

// Answers the text question once it is up: AText typed and OK, or (none) Cancel.
std::optional<QString> AnswerText(TCvQtUserInterface& AUI, const std::optional<QString>& AText,
                                  QString& VOffered, QRect& VFrame)
{
    QTimer Answer;
    QObject::connect(&Answer, &QTimer::timeout, [&] {
        auto* Box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!Box)
            return;
        VFrame = Box->frameGeometry();
        VOffered = Box->textValue();
        if (AText) {
            Box->findChild<QLineEdit*>()->setText(*AText);
            Box->accept();
        } else {
            Box->reject();
        }
    });
    Answer.start(10);
    return AUI.AskText("Send the test message to:", "alice@example.org");
}

TEST(TCvQtMessageBoxTest, TheTextQuestionGivesWhatWasTypedOrNothing)
{
    EnsureTestApplication();
    TCvQtUserInterface UI;
    QMainWindow Window;
    Window.setGeometry(120, 90, 635, 355);
    Window.show();
    QApplication::processEvents();
    QString Offered;
    QRect Frame;
    EXPECT_EQ(AnswerText(UI, QString("bob@example.org"), Offered, Frame),
              std::optional<QString>("bob@example.org"));
    EXPECT_EQ(Offered, "alice@example.org") << "the default is in the field";
    EXPECT_LE((Frame.center() - Window.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_EQ(AnswerText(UI, std::nullopt, Offered, Frame), std::nullopt) << "Cancel";
}

} // namespace
