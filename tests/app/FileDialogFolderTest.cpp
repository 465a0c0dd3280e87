// Each kind of file dialog opens in the folder last used for that kind, at first in the home
// folder, also after a restart.
#include "WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QPushButton>

#include <functional>

namespace {

using TFileDialogFolderTest = TWindowTest;

struct TDialogCase {
    const char* Kind; // also the folder the test chooses a file in
    std::function<void(Tf_main&)> Ask;
};

// Every kind of file the window asks for, each through one of its dialogs. (The log's dialog
// asks only once a run was shown; it goes through the same seam.)
const std::vector<TDialogCase>& Cases()
{
    static const std::vector<TDialogCase> Rows = {
        {"attachments", [](Tf_main& W) { W.Button5->click(); }},
        {"lists", [](Tf_main& W) { W.Import1->trigger(); }},
        {"templates", [](Tf_main& W) { W.Loademailfromfile1->trigger(); }},
        {"messages", [](Tf_main& W) { W.SaveMessageAs1->trigger(); }},
    };
    return Rows;
}

TEST_F(TFileDialogFolderTest, EachKindOpensWhereItsLastFileWasChosenAlsoAfterARestart)
{
    Tf_main& W = Restart();
    W.RecipientList().Assign({QStringLiteral("to@example.org")});
    for (const TDialogCase& Case : Cases()) {
        FUI.ClearAsked();
        Case.Ask(W); // cancelled: nothing remembered
        ASSERT_FALSE(FUI.Asked().empty()) << Case.Kind;
        EXPECT_EQ(FUI.Asked().front().Folder, QDir::homePath()) << Case.Kind;
    }
    for (const TDialogCase& Case : Cases()) {
        ASSERT_TRUE(QDir::home().mkpath(QString::fromLatin1(Case.Kind)));
        FUI.FileAnswers = {TempPath(QString::fromLatin1(Case.Kind) + QStringLiteral("/f.eml"))};
        Case.Ask(W);
    }
    // The other dialogs of a kind share its folder: saving a list opens where one was imported.
    FUI.ClearAsked();
    W.SavetoFile1->trigger();
    EXPECT_EQ(FUI.Asked().front().Folder, TempPath(QStringLiteral("lists")));

    for (int Round = 0; Round < 2; ++Round) {
        Tf_main& R = Restart();
        for (const TDialogCase& Case : Cases()) {
            FUI.ClearAsked();
            Case.Ask(R);
            ASSERT_FALSE(FUI.Asked().empty()) << Case.Kind;
            EXPECT_EQ(FUI.Asked().front().Folder, TempPath(QString::fromLatin1(Case.Kind)))
                << Case.Kind << " round " << Round;
        }
    }

    ASSERT_TRUE(QDir(TempPath(QStringLiteral("templates"))).removeRecursively());
    FUI.ClearAsked();
    Restart().Loademailfromfile1->trigger();
    EXPECT_EQ(FUI.Asked().front().Folder, QDir::homePath()) << "a folder that is gone";
}

} // namespace
