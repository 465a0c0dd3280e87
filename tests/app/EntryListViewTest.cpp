// A real list control, offscreen, showing a TEntryList through its adapter: the entries, the
// selection and the current entry through sorting, bulk merges and removals, the user's current
// row passed back to the list, and the marked entries.
#include "app/EntryListView.h"

#include "tests/support/CvQtPrinters.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListView>
#include <gtest/gtest.h>

// From WindowFixture.cpp; its header brings the window's own list class along, which shares
// this list's name.
void EnsureTestApplication();

namespace {

class TEntryListViewTest : public ::testing::Test {
protected:
    TEntryListViewTest()
    {
        EnsureTestApplication();
        FView.emplace();
        FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        FView->setUniformItemSizes(true);
        FView->resize(200, 100);
        FBinder.emplace(&*FView, FList);
        FView->show();
    }

    QModelIndex Row(int ARow) const { return FView->model()->index(ARow, 0); }
    void Select(const QString& AText)
    {
        FView->selectionModel()->select(Row(FList.IndexOf(AText)), QItemSelectionModel::Select);
    }
    QStringList Shown() const
    {
        QStringList Texts;
        for (int R = 0; R < FView->model()->rowCount(); ++R)
            Texts << Row(R).data().toString();
        return Texts;
    }
    QStringList SelectedTexts() const
    {
        QStringList Texts;
        for (int R : FBinder->SelectedRows())
            Texts << Row(R).data().toString();
        return Texts;
    }
    // The list's current entry and the view's, which must agree.
    QString Current() const
    {
        const QModelIndex ViewCurrent = FView->currentIndex();
        EXPECT_EQ(ViewCurrent.isValid() ? ViewCurrent.row() : -1, FList.CurrentIndex());
        return FList.CurrentIndex() < 0 ? QStringLiteral("<none>")
                                        : FList.Entry(FList.CurrentIndex());
    }

    TEntryList FList;
    std::optional<QListView> FView;
    std::optional<TEntryListView> FBinder;
};

TEST_F(TEntryListViewTest, ShowsTheEntriesAndTheCurrentOneWithoutSelectingIt)
{
    FList.Assign({"zoe@x", "Bert@x", "anna@x"});
    EXPECT_EQ(Shown(), FList.Entries());
    EXPECT_EQ(Current(), "zoe@x");
    FList.MakeCurrentIfListed("ANNA@X");
    EXPECT_EQ(Current(), "anna@x");
    EXPECT_TRUE(SelectedTexts().isEmpty());
    FList.Replace(1, "bert@y");
    EXPECT_EQ(Shown(), QStringList({"zoe@x", "bert@y", "anna@x"}));
    FList.Clear();
    EXPECT_EQ(Shown(), QStringList());
    EXPECT_EQ(Current(), "<none>");
}

TEST_F(TEntryListViewTest, TheRowTheUserMakesCurrentBecomesTheListsCurrentEntry)
{
    FList.Assign({"a@x", "b@x", "c@x"});
    FView->setFocus();
    QKeyEvent Down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&*FView, &Down);
    EXPECT_EQ(FList.CurrentIndex(), 1);
    FView->selectionModel()->setCurrentIndex(Row(2), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(Current(), "c@x");
}

TEST_F(TEntryListViewTest, MakingAnEntryCurrentScrollsItIntoView)
{
    QStringList Texts;
    for (int I = 0; I < 1000; ++I)
        Texts << QStringLiteral("r%1@x").arg(I, 4, 10, QLatin1Char('0'));
    FList.Assign(Texts);
    FList.MakeCurrent(900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(FView->viewport()->rect().intersects(FView->visualRect(Row(900))));
    EXPECT_EQ(Current(), "r0900@x");
}

// Sorting, and merges into a sorted list below and above the bulk threshold (64 new entries):
// the view shows the list, and keeps its selection and current entry on the same entries.
TEST_F(TEntryListViewTest, SelectionAndCurrentEntryFollowSortingAndMerges)
{
    FList.Assign({"m@x", "c@x", "q@x", "a@x"});
    Select("c@x");
    Select("q@x");
    FView->selectionModel()->setCurrentIndex(Row(0), QItemSelectionModel::NoUpdate);
    FList.SwitchSortedOn();
    EXPECT_EQ(Shown(), QStringList({"a@x", "c@x", "m@x", "q@x"}));
    EXPECT_EQ(SelectedTexts(), QStringList({"c@x", "q@x"}));
    EXPECT_EQ(Current(), "m@x");

    for (int Count : {10, 300}) {
        SCOPED_TRACE(Count);
        QStringList New;
        for (int I = 0; I < Count; ++I)
            New << QStringLiteral("%1u%2@x").arg(QChar(u'a' + I % 26)).arg(Count + I);
        EXPECT_EQ(FList.AddNew(New), Count);
        EXPECT_EQ(Shown(), FList.Entries());
        EXPECT_EQ(SelectedTexts(), QStringList({"c@x", "q@x"}));
        EXPECT_EQ(Current(), "m@x");
    }
}

TEST_F(TEntryListViewTest, RemovingTheSelectionLeavesTheRest)
{
    const struct {
        const char* Why;
        int Every; // every n-th entry selected
    } Cases[] = {
        {"a few rows: removed run by run", 40},
        {"many separate rows: one reorder, one removal", 3},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Why);
        QStringList Texts;
        QStringList Kept;
        for (int I = 0; I < 600; ++I) {
            Texts << QStringLiteral("e%1").arg(I, 3, 10, QLatin1Char('0'));
            if (I % Case.Every != 1)
                Kept << Texts.back();
        }
        FList.Assign(Texts);
        for (int I = 1; I < 600; I += Case.Every)
            Select(Texts[I]);
        // Both selected in both table rows; the one deselected stays, the current one is
        // removed and passes the mark to the entry above it.
        FView->selectionModel()->select(Row(241), QItemSelectionModel::Deselect);
        Kept.insert(Kept.indexOf("e242"), "e241");
        FList.MakeCurrentIfListed("e361");
        FList.RemoveRows(FBinder->SelectedRows());
        EXPECT_EQ(Shown(), Kept);
        EXPECT_EQ(FList.Entries(), Kept);
        EXPECT_TRUE(SelectedTexts().isEmpty());
        EXPECT_EQ(Current(), "e360");
        FList.RemoveRows(FBinder->SelectedRows());
        EXPECT_EQ(FList.Count(), Kept.size()) << "nothing selected, nothing removed";
    }
}

TEST_F(TEntryListViewTest, MarkedEntriesShowGreyedWithATooltipAndFollowTheirTexts)
{
    FList.Assign({"/b", "/a"});
    FBinder->SetMarked({{"/b", "This file no longer exists."}});
    FList.SwitchSortedOn();
    EXPECT_FALSE(Row(0).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(Row(1).data(Qt::ToolTipRole).toString(), "This file no longer exists.");
    EXPECT_TRUE(Row(1).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(Row(0).data(Qt::ForegroundRole).isValid());
    EXPECT_TRUE(Row(0).flags() & Qt::ItemIsSelectable) << "marked entries can still be removed";
    EXPECT_FALSE(Row(0).flags() & Qt::ItemIsEditable);
}

} // namespace
