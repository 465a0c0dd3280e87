// The window as the user first sees it: design values, folders, menus, focus order, anchors and
// the home-page link.
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>

namespace {

using TMainWindowTest = TWindowTest;

// Gives one string for each entry in menu order, with "-" for a separator, so a separator out of
// place fails a comparison just as a wrong caption does. Only the top level is read: a submenu
// shows up as its own caption, and its items need a second call. QAction::text() keeps any
// mnemonic ampersand, so one added to a caption would show up here.
QStringList MenuCaptions(const QMenu* AMenu)
{
    QStringList Result;
    for (const QAction* Item : AMenu->actions())
        Result << (Item->isSeparator() ? QStringLiteral("-") : Item->text());
    return Result;
}

// Walks Qt's focus chain from AFirst, which counts itself if it passes the filter, until ACount
// names are collected. The chain is a ring, so asking for more names than pass the filter repeats
// them after a full turn, and the walk can only end if at least one widget passes. Focus policy
// and enabled state are not looked at.
QStringList FocusChain(QWidget* AFirst, int ACount)
{
    QStringList Result;
    // Labels and containers take no focus; they sit in the chain all the same.
    for (QWidget* Control = AFirst; Result.size() < ACount; Control = Control->nextInFocusChain()) {
        const QString Name = Control->objectName();
        // Names starting with "qt_" belong to widgets Qt creates inside its own controls, such as
        // the viewport of a list or text edit; they would otherwise come between the designed
        // names.
        if (!qobject_cast<QLabel*>(Control) && !Name.isEmpty() && !Name.startsWith("qt_"))
            Result << Name;
    }
    return Result;
}

TEST_F(TMainWindowTest, FirstStartShowsTheDesignValues)
{
    Tf_main& W = Restart();
    EXPECT_EQ(W.windowTitle(), "Corvelle");
    EXPECT_EQ(W.PageControl1->currentWidget(), W.TabSheet1);
    EXPECT_EQ(W.PageControl1->tabText(0), "eMail");
    EXPECT_EQ(W.PageControl1->tabText(3), "Settings");
    EXPECT_TRUE(W.RadioButton1->isChecked());
    EXPECT_FALSE(W.RadioButton2->isChecked());
    EXPECT_TRUE(W.CheckBox1->isChecked());
    EXPECT_EQ(W.Edit5->text(), "587");
    EXPECT_EQ(W.Edit7->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Action("N30s1")->isChecked());
    EXPECT_EQ(W.Session().DelaySeconds(), 30);
    EXPECT_EQ(W.Label11->text(), "0");
    EXPECT_EQ(W.Label10->text(), "0/0");
    EXPECT_EQ(W.Button1->text(), "Start");
    EXPECT_TRUE(W.Button7->isHidden());
    EXPECT_FALSE(W.Sending());
    EXPECT_EQ(W.centralWidget()->size(), QSize(635, 355));
    EXPECT_EQ(W.pos(), QPoint(0, 0));
    EXPECT_EQ(W.Label16->text(), CORVELLE_VERSION_TEXT) << "the executable's version note";
    EXPECT_TRUE(FUI.Asked().empty());
}

TEST_F(TMainWindowTest, FoldersFollowTheExecutableName)
{
    Tf_main& W = Restart();
    // Taken from the running test program, suffix included, so the expected folder stays right if
    // the executable is renamed.
    const QString Name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(W.appFolder, QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(W.dataFolder, TempPath(Name));
    EXPECT_TRUE(QFileInfo(W.dataFolder).isDir()) << "the data folder is created, though unused";
    EXPECT_EQ(W.settingFile, SettingsPath()) << "beside the data folder, not inside it";
    // The settings file is looked for only after the close; nothing is claimed about it while the
    // window is open.
    CloseWindow();
    EXPECT_TRUE(QFileInfo::exists(SettingsPath()));
}

TEST_F(TMainWindowTest, ControlsCarryTheirDesignNames)
{
    Tf_main& W = Restart();
    // Looked up by object name rather than through the window's members, because a member pointer
    // would work even with its name unset. FocusChain also depends on these names, as it skips
    // unnamed widgets.
    for (const char* Name :
         {"Edit1",        "Edit2",        "Memo1",   "ListBox1",     "Button5",   "Button6",
          "Edit3",        "Button3",      "Button4", "Button2",      "ListBox2",  "Label11",
          "Button1",      "ProgressBar1", "Label10", "ListBox3",     "Button7",   "RadioButton1",
          "RadioButton2", "Edit4",        "Edit5",   "CheckBox1",    "Edit6",     "Edit7",
          "Label8",       "Label16",      "Label17", "PageControl1", "Splitter1", "Panel1",
          "Panel2"})
        EXPECT_NE(W.findChild<QWidget*>(QString::fromLatin1(Name)), nullptr) << Name;
}

TEST_F(TMainWindowTest, MenusHaveTheirItemsInOrder)
{
    Tf_main& W = Restart();
    // Rows: the three pop-up menus and the delay submenu, as designed.
    EXPECT_EQ(MenuCaptions(W.PopupMenu1_Recipients),
              QStringList({"Load from file", "Save to File", "Import from File", "Export to File",
                           "-", "Clear List", "Delete All Selected", "-", "Do-Not-Send List...",
                           "-", "Cancel"}));
    EXPECT_EQ(MenuCaptions(W.PopupMenu3_eMail),
              QStringList({"Load email from file", "Save email to File", "Load HTML from file...",
                           "-", "Clear email fields", "-", "Save Message As...", "-", "Cancel"}));
    EXPECT_EQ(MenuCaptions(W.PopupMenu4_Log),
              QStringList({"Save Log As...", "Add to Do-Not-Send List", "-", "Cancel"}));
    EXPECT_EQ(MenuCaptions(W.DelayMenu.Menu()),
              QStringList({"Time Delay Setting", "Start At...", "Cancel"}));
    EXPECT_EQ(MenuCaptions(W.findChild<QMenu*>("imeDelaySetting1")),
              QStringList({"1 s", "3 s", "5 s", "10 s", "20 s", "30 s", "1 min", "10 min", "30 min",
                           "1 h"}));
}

TEST_F(TMainWindowTest, FocusMovesInTheDesignedOrder)
{
    Tf_main& W = Restart();
    EXPECT_EQ(FocusChain(W.ListBox1, 7), QStringList({"ListBox1", "Button5", "Button6", "Edit1",
                                                      "Edit2", "ComboBodyFormat", "Memo1"}));
    // The field, then Add, Modify and Delete as they are read, then the list.
    EXPECT_EQ(FocusChain(W.Edit3, 5),
              QStringList({"Edit3", "Button3", "Button4", "Button2", "ListBox2"}));
    EXPECT_EQ(FocusChain(W.ListBox3, 3), QStringList({"ListBox3", "Button1", "Button7"}));
    EXPECT_EQ(FocusChain(W.RadioButton1, 7), QStringList({"RadioButton1", "RadioButton2", "Edit4",
                                                          "Edit5", "Edit6", "Edit7", "CheckBox1"}));
    EXPECT_EQ(
        FocusChain(W.ButtonCheckSettings, 12),
        QStringList({"ButtonCheckSettings", "CheckReuseConnection", "SpinMessagesPerConnection",
                     "ComboAuthentication", "ComboProvider", "EditAuthorizationUrl", "EditTokenUrl",
                     "EditClientId", "EditClientSecret", "EditScope", "ButtonProviderServer",
                     "ButtonSignIn"}));
}

TEST_F(TMainWindowTest, ResizingStretchesFieldsAndKeepsTheLinkInTheCorner)
{
    Tf_main& W = Restart();
    W.show();
    // A tab page is laid out when it is shown.
    const auto Measure = [&W](QWidget* APage, QWidget* AControl) {
        // Used before and after the resize. The page is made current and the pending events are
        // run first, because a size read earlier could still be the one from before the layout.
        W.PageControl1->setCurrentWidget(APage);
        QCoreApplication::processEvents();
        return AControl->size();
    };
    const QSize Edit = Measure(W.TabSheet1, W.Edit1);
    const QSize List = Measure(W.TabSheet2, W.ListBox2);
    const QSize Button = Measure(W.TabSheet3, W.Button1);
    // Distance from the bottom right corner to the link's top left. The window grows by 200 and
    // 100, so the link has to move by exactly that much for this to stay equal.
    const QPoint LinkFromCorner = QPoint(635, 355) - W.Label17->geometry().topLeft();
    const int TitleFromBottom = 355 - W.Label8->y();
    W.resize(835, 455);
    EXPECT_EQ(Measure(W.TabSheet1, W.Edit1), Edit + QSize(200, 0));
    // The list takes the growth in both directions, while the edit field and the button above and
    // below grow in width only.
    EXPECT_EQ(Measure(W.TabSheet2, W.ListBox2), List + QSize(200, 100));
    EXPECT_EQ(Measure(W.TabSheet3, W.Button1), Button + QSize(200, 0));
    EXPECT_EQ(QPoint(835, 455) - W.Label17->geometry().topLeft(), LinkFromCorner);
    EXPECT_EQ(455 - W.Label8->y(), TitleFromBottom);
    EXPECT_EQ(W.Label8->x(), 8);
}

TEST_F(TMainWindowTest, HomePageLinkOpensTheConfiguredAddress)
{
    Tf_main& W = Restart();
    QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the request can be checked at once, and it leaves
    // ownership of the event on the stack with the test.
    QCoreApplication::sendEvent(W.Label17, &Release);
    ASSERT_EQ(FUI.Asked().size(), 1u);
    EXPECT_EQ(FUI.Asked()[0].What, "url");
    EXPECT_EQ(FUI.Asked()[0].Text, CORVELLE_HOMEPAGE);
    EXPECT_TRUE(FUI.Messages().isEmpty());

    // From here the scripted desktop refuses to open addresses. No message was recorded before, so
    // the list must hold just the failure text.
    FUI.UrlOpens = false;
    W.Label17Click();
    EXPECT_EQ(FUI.Messages(), QStringList({"Failed to open home page."}));
}

TEST_F(TMainWindowTest, HandlerErrorsGoToTheDefaultErrorBox)
{
    Tf_main& W = Restart();
    // The scripted answer to the file dialog names a file that was never created, so loading it
    // has to fail inside the menu handler.
    FUI.FileAnswers = {TempPath("no-such-file.elst")};
    W.Loadfromfile1->trigger();
    ASSERT_EQ(FUI.Messages().size(), 1);
    EXPECT_TRUE(FUI.Messages()[0].contains("no-such-file.elst")) << FUI.Messages()[0].toStdString();
    // Only the latest request is checked, whatever was asked before it.
    EXPECT_EQ(FUI.Asked().back().What, "error");
}

} // namespace
