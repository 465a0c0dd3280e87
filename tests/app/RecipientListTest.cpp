// The recipient list: entry field, Add/Modify/Delete, current entry, sorted mode, duplicate rule
// and the list files.
#include "WindowFixture.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTreeView>

namespace {

// Each case starts a real window through WithList, acts on it with the field, buttons or menu
// actions, and then checks the stored order, the current entry, the selection and the count in
// Label11. The current entry is the list's focus mark and is separate from the selection, so
// several cases move one and check that the other stayed put. Files and answers to dialogs are
// prepared in FUI before the action that asks for them.
class TRecipientListTest : public TWindowTest {
protected:
    // The entries go in as given, neither sorted nor checked, so a case can begin with an unsorted
    // list. Edit3Change is called by hand because assigning the list does not change the field's
    // text.
    Tf_main& WithList(const QStringList& AEntries)
    {
        Tf_main& W = Restart();
        W.RecipientList().Assign(AEntries);
        W.Edit3Change();
        return W;
    }
    // QLineEdit signals a change only when the new text differs, so typing the same text twice
    // does not run the lookup again.
    static void Type(Tf_main& W, const QString& AText) { W.Edit3->setText(AText); }
    static QString Current(Tf_main& W)
    {
        // A negative index means no current entry. The marker text keeps that apart from an entry
        // that is itself empty, which the list can hold.
        const int Index = W.RecipientList().CurrentIndex();
        return Index < 0 ? QStringLiteral("<none>") : W.RecipientList().Entry(Index);
    }
};

TEST_F(TRecipientListTest, FirstAddSortsTheStoredOrderAndIgnoresCaseDuplicates)
{
    Tf_main& W = WithList({"zoe@x", "Bert@x", "anna@x"});
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"zoe@x", "Bert@x", "anna@x"}));
    // This differs from anna@x only in case, so the click adds nothing, yet it puts the three
    // entries in order and makes the match current. Plain byte order would have put Bert@x before
    // anna@x.
    Type(W, "ANNA@X");
    W.Button3->click();
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"anna@x", "Bert@x", "zoe@x"}))
        << "no new entry, but the list is sorted now";
    EXPECT_EQ(Current(W), "anna@x");
    Type(W, "carl@x");
    W.Button3->click();
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"anna@x", "Bert@x", "carl@x", "zoe@x"}));
    EXPECT_EQ(Current(W), "carl@x");
    EXPECT_EQ(W.Label11->text(), "4");
}

TEST_F(TRecipientListTest, TypingAWholeEntryMakesItCurrentWithoutSelectingIt)
{
    Tf_main& W = WithList({"a@x", "b@x", "c@x"});
    EXPECT_EQ(Current(W), "a@x") << "the first entry until something moves it";
    Type(W, "c@");
    EXPECT_EQ(Current(W), "a@x") << "a partly typed entry finds nothing";
    Type(W, "C@X");
    EXPECT_EQ(Current(W), "c@x");
    EXPECT_TRUE(SelectedTexts(W.ListBox2).isEmpty());
}

TEST_F(TRecipientListTest, EveryKeyReleaseLooksTheEntryUpAgain)
{
    Tf_main& W = WithList({"a@x", "b@x", "c@x"});
    Type(W, "b@x");
    // The mark now stands on c@x while the field still says b@x. Setting the same text again would
    // signal nothing, so the key event below has to bring the mark back.
    SetCurrentRow(W.ListBox2, 2);
    // A key that does not change the text (an arrow key) still runs the search.
    QKeyEvent Release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(W.Edit3, &Release);
    EXPECT_EQ(Current(W), "b@x");
}

TEST_F(TRecipientListTest, DeleteRemovesTheCurrentEntryEvenWhenNothingIsSelected)
{
    Tf_main& W = WithList({"a@x", "b@x", "c@x"});
    // "b@" matches no whole entry, so the mark stays on a@x, and that is the entry the click
    // removes.
    Type(W, "b@");
    W.Button2->click();
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"b@x", "c@x"}));
    EXPECT_EQ(W.Edit3->text(), "");
    EXPECT_EQ(W.Label11->text(), "2");
}

TEST_F(TRecipientListTest, ModifyReplacesTheCurrentEntryWithoutChecks)
{
    // The second index is current after typing b@x, but row 0 is marked before the click, so c@x
    // is replaced. That gives b@x, a@x, b@x, which is then sorted.
    Tf_main& W = WithList({"c@x", "a@x", "b@x"});
    Type(W, "b@x");
    // The focus mark moves on without the text changing (keyboard in the list).
    SetCurrentRow(W.ListBox2, 0);
    W.Button4->click();
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"a@x", "b@x", "b@x"}))
        << "a duplicate, sorted in";
    Type(W, "");
    SetCurrentRow(W.ListBox2, 0);
    W.Button4->click();
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"", "b@x", "b@x"})) << "empty allowed";
}

TEST_F(TRecipientListTest, ListClickCopiesTheCurrentEntry)
{
    Tf_main& W = WithList({"a@x", "b@x"});
    SetCurrentRow(W.ListBox2, 1, true);
    W.ListBox2Click();
    EXPECT_EQ(W.Edit3->text(), "b@x");
}

TEST_F(TRecipientListTest, LoadMergesSkippingEmptyLinesAndDuplicates)
{
    Tf_main& W = WithList({"old@x"});
    WriteFile("list.elst", "new@x\r\n\r\nNEW@X\nOLD@x\rsecond@x\r\n   \r\n");
    FUI.FileAnswers = {TempPath("list.elst")};
    W.Loadfromfile1->trigger();
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"old@x", "new@x", "second@x", "   "}))
        << "a line of blanks is not empty";
    EXPECT_EQ(W.Label11->text(), "4");
    ASSERT_EQ(FUI.Asked().size(), 2u);
    EXPECT_EQ(FUI.Asked()[0].What, "open");
    // Of five lines that are not empty: three added (one of them blanks, no address), two
    // duplicates.
    EXPECT_EQ(FUI.Asked()[1].What, "information");
    EXPECT_EQ(FUI.Asked()[1].Text, "3 lines were added, 2 were skipped as duplicates; 1 added "
                                   "line is not an e-mail address.");
    EXPECT_EQ(FUI.Asked()[0].Folder, QDir::homePath());
    EXPECT_EQ(FUI.Asked()[0].Filter, "Email lists (*.elst)|*.elst");

    FUI.ClearAsked();
    W.Import1->trigger(); // cancelled
    EXPECT_EQ(FUI.Asked()[0].Filter, "All Files (*.*)|*.*");
    EXPECT_EQ(W.RecipientList().Count(), 4);
    EXPECT_EQ(FUI.Asked().size(), 1u) << "nothing to report when nothing was read";
}

// An entry that is no address shows as a disabled one would, and says why.
TEST_F(TRecipientListTest, EntriesThatAreNoAddressAreGreyedWithAReason)
{
    Tf_main& W = WithList({"Ann <ann@example.org>", "not an address", ""});
    const QAbstractItemModel* Model = W.ListBox2->model();
    const QBrush Disabled = W.palette().brush(QPalette::Disabled, QPalette::Text);
    EXPECT_FALSE(Model->index(0, 0).data(Qt::ToolTipRole).isValid());
    for (int Row : {1, 2}) {
        EXPECT_EQ(Model->index(Row, 0).data(Qt::ForegroundRole).value<QBrush>(), Disabled);
        EXPECT_EQ(Model->index(Row, 0).data(Qt::ToolTipRole).toString(),
                  "Not an e-mail address: it will be skipped.");
    }
}

TEST_F(TRecipientListTest, FilesWithAndWithoutByteOrderMarkLoad)
{
    // The UTF-16 rows hold zero bytes, so they give their length: a mark of 2 bytes and 8
    // characters of 2 bytes make 18. Without it QByteArray would stop at the first zero.
    struct TRow {
        const char* Name;
        QByteArray Bytes;
    };
    const QString Expected = QStringLiteral("jürgen@x");
    // UTF-8 with mark, UTF-16 both ways, and windows-1252 from an older system (FC is ü).
    for (const TRow& Row : {TRow{"utf8bom", QByteArray("\xEF\xBB\xBFj\xC3\xBCrgen@x\r\n")},
                            TRow{"utf16le", QByteArray("\xFF\xFEj\0\xFC\0r\0g\0e\0n\0@\0x\0", 18)},
                            TRow{"utf16be", QByteArray("\xFE\xFF\0j\0\xFC\0r\0g\0e\0n\0@\0x", 18)},
                            TRow{"cp1252", QByteArray("j\xFCrgen@x\r\n")}}) {
        SCOPED_TRACE(Row.Name);
        Tf_main& W = WithList({});
        WriteFile("list", Row.Bytes);
        FUI.FileAnswers = {TempPath("list")};
        W.Import1->trigger();
        EXPECT_EQ(W.RecipientList().Entries(), QStringList({Expected}));
    }
}

TEST_F(TRecipientListTest, SaveAndLoadGiveTheSameList)
{
    // Unsorted order, a letter outside ASCII and an entry of blanks would each show a save or load
    // that sorts, re-encodes or trims.
    const QStringList Entries = {"b@x", "a@x", "jürgen@x", "  "};
    Tf_main& W = WithList(Entries);
    FUI.FileAnswers = {TempPath("saved.elst")};
    W.SavetoFile1->trigger();
    EXPECT_EQ(FUI.Messages(), QStringList({"File saved succesfully."}));
    EXPECT_EQ(FUI.Asked()[1].What, "information");
    EXPECT_EQ(ReadFile("saved.elst"), "b@x\r\na@x\r\nj\xC3\xBCrgen@x\r\n  \r\n");

    Tf_main& R = WithList({});
    FUI.FileAnswers = {TempPath("saved.elst")};
    R.Loadfromfile1->trigger();
    EXPECT_EQ(R.RecipientList().Entries(), Entries);
}

TEST_F(TRecipientListTest, ExportToAnUnwritablePlaceFails)
{
    Tf_main& W = WithList({"a@x"});
    FUI.FileAnswers = {TempPath("missing-folder/list.txt")};
    W.Export1->trigger();
    EXPECT_EQ(FUI.Messages(), QStringList({"Failed to save file."}));
    EXPECT_EQ(FUI.Asked()[0].Filter, "Text files (*.txt)|*.txt|All Files (*.*)|*.*");
}

TEST_F(TRecipientListTest, ClearListAsksFirst)
{
    Tf_main& W = WithList({"a@x", "b@x"});
    Type(W, "a@x");
    // The answers are used in order: the first click is refused and leaves both entries, the
    // second clears the list, the field and the count.
    FUI.YesNoAnswers = {false, true};
    W.ClearList1->trigger();
    EXPECT_EQ(W.RecipientList().Count(), 2);
    W.ClearList1->trigger();
    EXPECT_EQ(W.RecipientList().Count(), 0);
    EXPECT_EQ(W.Edit3->text(), "");
    EXPECT_EQ(W.Label11->text(), "0");
    EXPECT_EQ(FUI.Messages(), QStringList({"Are you sure?", "Are you sure?"}));
}

TEST_F(TRecipientListTest, DeleteAllSelectedRemovesOnlyTheSelection)
{
    Tf_main& W = WithList({"a@x", "b@x", "c@x", "d@x"});
    SelectRow(W.ListBox2, 1);
    SelectRow(W.ListBox2, 3);
    W.DeleteAllSelected1->trigger();
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"a@x", "c@x"}));
    // With no selection left this must do nothing. Unlike Button2, it does not fall back to the
    // current entry.
    W.DeleteAllSelected1->trigger();
    EXPECT_EQ(W.RecipientList().Count(), 2) << "nothing selected, nothing removed";
    EXPECT_EQ(W.Label11->text(), "2");
}

// Large merges into a sorted list are rebuilt in one go; order, duplicates, selection and the
// current entry must come out as with one insert at a time.
TEST_F(TRecipientListTest, LargeMergeIntoASortedListKeepsOrderAndSelection)
{
    Tf_main& W = WithList({"m@x", "c@x"});
    Type(W, "q@x");
    W.Button3->click(); // sorted from now on, q@x current
    SelectRow(W.ListBox2, 0);
    QByteArray File;
    QStringList Expected = {"c@x", "m@x", "q@x"};
    for (int I = 0; I < 300; ++I) {
        const QByteArray Entry = "u" + QByteArray::number(I * 7919 % 300) + "@x";
        File += Entry + "\r\n" + Entry.toUpper() + "\r\n";
        Expected << QString::fromLatin1(Entry);
    }
    WriteFile("big.elst", File + "M@X\r\n");
    FUI.FileAnswers = {TempPath("big.elst")};
    W.Loadfromfile1->trigger();

    QStringList Sorted = W.RecipientList().Entries();
    EXPECT_EQ(Sorted.size(), Expected.size());
    // The expected order is computed, not written out, because the place of u1@x next to u10@x
    // depends on the locale's rules.
    std::sort(Expected.begin(), Expected.end(), [](const QString& A, const QString& B) {
        return QString::localeAwareCompare(A.toLower(), B.toLower()) < 0;
    });
    EXPECT_EQ(Sorted, Expected);
    EXPECT_EQ(SelectedTexts(W.ListBox2), QStringList({"c@x"}));
    EXPECT_EQ(Current(W), "q@x") << "the entry field still names q@x";

    Type(W, "u150@x");
    W.Button3->click();
    EXPECT_EQ(W.RecipientList().Count(), Expected.size()) << "still a duplicate";
    EXPECT_EQ(Current(W), "u150@x");
}

} // namespace
