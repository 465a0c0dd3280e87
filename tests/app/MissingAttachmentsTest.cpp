// Attachments whose file is gone are greyed in the list, with a tooltip, once the window gets
// focus or a run starts.
#include "RunFixture.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QPalette>

namespace {

using TMissingAttachmentsTest = TRunWindowTest;

struct TMark {
    bool Greyed;
    QString ToolTip;
};

// Reads the mark from the model's roles, not from painted pixels. A row without a foreground of
// its own counts as not greyed; otherwise its brush must equal the palette's disabled text brush.
TMark MarkOf(Tf_main& W, int ARow)
{
    const QModelIndex Index = W.ListBox1->model()->index(ARow, 0);
    const QVariant Foreground = Index.data(Qt::ForegroundRole);
    return {Foreground.isValid() &&
                Foreground.value<QBrush>() ==
                    QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text),
            Index.data(Qt::ToolTipRole).toString()};
}

// The window is shown before it is made active, and the events are run last so that its reaction
// to the focus change is done when this returns.
void Activate(TCvScriptedUserInterface& AUI, QWidget& AWindow)
{
    AWindow.show();
    QApplication::setActiveWindow(&AWindow);
    AUI.ProcessMessages();
}

TEST_F(TMissingAttachmentsTest, MarkedWhenTheWindowGetsFocusAndWhenARunStarts)
{
    const QString Kept = TempPath(QStringLiteral("kept.pdf"));
    const QString Gone = TempPath(QStringLiteral("gone.pdf"));
    WriteFile(QStringLiteral("kept.pdf"), "k");
    WriteFile(QStringLiteral("gone.pdf"), "g");
    Tf_main& W = Prepare({QStringLiteral("to@example.org")});
    // Row 0 is the file deleted first, row 1 the one deleted later.
    W.AttachmentList().Assign({Gone, Kept});
    Activate(FUI, W);
    EXPECT_FALSE(MarkOf(W, 0).Greyed);
    EXPECT_TRUE(MarkOf(W, 0).ToolTip.isEmpty());

    ASSERT_TRUE(QFile::remove(Gone));
    // A second window to take the focus away; without it the main window would stay active and the
    // next activation would change nothing.
    QWidget Elsewhere;
    Activate(FUI, Elsewhere);
    EXPECT_FALSE(MarkOf(W, 0).Greyed) << "not before the window has focus again";
    Activate(FUI, W);
    EXPECT_TRUE(MarkOf(W, 0).Greyed);
    EXPECT_EQ(MarkOf(W, 0).ToolTip, "This file no longer exists.");
    EXPECT_FALSE(MarkOf(W, 1).Greyed);
    EXPECT_TRUE(MarkOf(W, 1).ToolTip.isEmpty());
    EXPECT_TRUE(W.ListBox1->model()->flags(W.ListBox1->model()->index(0, 0)) & Qt::ItemIsSelectable)
        << "a marked entry can still be selected and removed";

    // Back again, and the other gone, while the window keeps its focus: the run's start sees it.
    WriteFile(QStringLiteral("gone.pdf"), "g");
    // With the two files swapped, the start of the run has to clear the mark on row 0 as well as
    // set one on row 1.
    ASSERT_TRUE(QFile::remove(Kept));
    Start(W);
    EXPECT_FALSE(MarkOf(W, 0).Greyed);
    EXPECT_TRUE(MarkOf(W, 1).Greyed);
    EXPECT_EQ(MarkOf(W, 1).ToolTip, "This file no longer exists.");
}

TEST_F(TMissingAttachmentsTest, MarkedAsSoonAsTheListIsLoaded)
{
    const QString Gone = TempPath(QStringLiteral("gone.pdf"));
    Tf_main& W = Restart();
    W.AttachmentList().Assign({Gone});
    // The second window gets its list from what the first one saved. Activate is not called here,
    // so the mark cannot depend on it.
    Tf_main& R = Restart();
    EXPECT_TRUE(MarkOf(R, 0).Greyed) << "from the settings file";
}

} // namespace
