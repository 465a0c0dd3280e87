// The entry list below the window: current entry, sorted mode, duplicate rule, and signals that
// describe every change exactly, as a list model forwards them to a view.

#include "mailing/session/EntryList.h"

#include "tests/support/CvQtPrinters.h"

#include <QCollator>
#include <QLocale>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Rebuilds the list from its signals alone, as a view does, and checks each step: the
// announcements come while the entries are still the old ones, the reports when they are the
// new ones, with a current entry exactly when the list is not empty. A tracked row (a
// persistent index, a view's selection) follows its entry through every change.
class TMirror {
public:
    explicit TMirror(TEntryList& AList) : FList(AList), FTexts(AList.Entries())
    {
        QObject::connect(&AList, &TEntryList::RowsAboutToBeInserted, [this] { Announced(); });
        QObject::connect(&AList, &TEntryList::RowsInserted, [this](int AFirst, int ALast) {
            for (int Row = AFirst; Row <= ALast; ++Row)
                FTexts.insert(Row, FList.Entry(Row));
            Shift(AFirst, ALast - AFirst + 1);
            Reported();
        });
        QObject::connect(&AList, &TEntryList::RowsAboutToBeRemoved, [this] { Announced(); });
        QObject::connect(&AList, &TEntryList::RowsRemoved, [this](int AFirst, int ALast) {
            FTexts.remove(AFirst, ALast - AFirst + 1);
            std::erase_if(FTracked, [&](int ARow) { return ARow >= AFirst && ARow <= ALast; });
            Shift(ALast + 1, -(ALast - AFirst + 1));
            Reported();
        });
        QObject::connect(&AList, &TEntryList::RowChanged, [this](int ARow) {
            FTexts[ARow] = FList.Entry(ARow);
            Reported();
        });
        QObject::connect(&AList, &TEntryList::AboutToReorder, [this] { Announced(); });
        QObject::connect(&AList, &TEntryList::Reordered, [this](const QList<int>& AOldToNew) {
            ASSERT_EQ(AOldToNew.size(), FTexts.size());
            QStringList Texts = FTexts;
            for (int Row = 0; Row < AOldToNew.size(); ++Row)
                Texts[AOldToNew[Row]] = FTexts[Row];
            FTexts = Texts;
            for (int& Row : FTracked)
                Row = AOldToNew[Row];
            Reported();
        });
        QObject::connect(&AList, &TEntryList::AboutToReset, [this] { Announced(); });
        QObject::connect(&AList, &TEntryList::ResetDone, [this] {
            FTexts = FList.Entries();
            FTracked.clear();
            Reported();
        });
        QObject::connect(&AList, &TEntryList::CurrentChanged, [this](int ARow) {
            EXPECT_EQ(ARow, FList.CurrentIndex());
            ++FCurrentSignals;
        });
        QObject::connect(&AList, &TEntryList::Changed, [this] { ++FChanged; });
    }

    void Track(int ARow) { FTracked.push_back(ARow); }
    QStringList TrackedTexts() const
    {
        QStringList Texts;
        for (int Row : FTracked)
            Texts << FList.Entry(Row);
        return Texts;
    }
    int Steps() const { return FSteps; }
    int Changed() const { return FChanged; }
    int CurrentSignals() const { return FCurrentSignals; }

private:
    void Announced()
    {
        EXPECT_FALSE(FOpen) << "announced twice";
        EXPECT_EQ(FTexts, FList.Entries()) << "the entries changed before the announcement";
        FOpen = true;
    }
    void Reported()
    {
        ++FSteps;
        FOpen = false;
        EXPECT_EQ(FTexts, FList.Entries());
        EXPECT_EQ(FList.CurrentIndex() < 0, FList.Count() == 0);
        EXPECT_LT(FList.CurrentIndex(), FList.Count());
    }
    void Shift(int AFrom, int ABy)
    {
        for (int& Row : FTracked) {
            if (Row >= AFrom)
                Row += ABy;
        }
    }

    TEntryList& FList;
    QStringList FTexts;
    std::vector<int> FTracked;
    bool FOpen = false;
    int FSteps = 0;
    int FChanged = 0;
    int FCurrentSignals = 0;
};

QString CurrentText(const TEntryList& AList)
{
    return AList.CurrentIndex() < 0 ? QStringLiteral("<none>") : AList.Entry(AList.CurrentIndex());
}

// Many entries in an order that is not sorted, with a fixed seed so that failures repeat.
QStringList Shuffled(int ACount, const QString& APrefix)
{
    QStringList Texts;
    for (int I = 0; I < ACount; ++I)
        Texts << APrefix + QString::number(I * 7919 % ACount) + QStringLiteral("@x");
    return Texts;
}

QStringList SortedCopy(QStringList ATexts)
{
    QCollator Collator{QLocale::system()};
    Collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(ATexts.begin(), ATexts.end(), [&](const QString& A, const QString& B) {
        return Collator.compare(A.toCaseFolded(), B.toCaseFolded()) < 0;
    });
    return ATexts;
}

TEST(EntryListTest, FirstSwitchSortsTheLoadedOrderAndDuplicatesIgnoreCase)
{
    TEntryList List;
    TMirror Mirror(List);
    List.Assign({"zoe@x", "Bert@x", "anna@x"});
    EXPECT_EQ(List.Entries(), QStringList({"zoe@x", "Bert@x", "anna@x"})) << "loaded order";
    EXPECT_TRUE(List.Contains("ANNA@X"));
    EXPECT_FALSE(List.Contains("anna@")) << "whole texts only";
    EXPECT_EQ(CurrentText(List), "zoe@x") << "the first entry until something moves it";
    List.SwitchSortedOn();
    EXPECT_EQ(List.Entries(), QStringList({"anna@x", "Bert@x", "zoe@x"}));
    EXPECT_EQ(CurrentText(List), "zoe@x") << "the current entry stays current";
    EXPECT_TRUE(List.Sorted());
    List.Add("carl@x");
    EXPECT_EQ(List.Entries(), QStringList({"anna@x", "Bert@x", "carl@x", "zoe@x"}));
    List.SwitchSortedOn();
    EXPECT_EQ(Mirror.Changed(), 3) << "Assign, the switch, Add; a second switch changes nothing";
}

TEST(EntryListTest, LookUpAndMakeCurrent)
{
    const struct {
        const char* Why;
        const char* Text;
        int Index;
    } Rows[] = {
        {"same text", "b@x", 1},
        {"other letter case", "C@X", 2},
        {"partly typed finds nothing", "c@", -1},
        {"an empty text is no entry here", "", -1},
    };
    for (bool Indexed : {false, true}) {
        for (const auto& Row : Rows) {
            SCOPED_TRACE(std::string(Row.Why) + (Indexed ? ", indexed" : ", freshly loaded"));
            TEntryList List;
            List.Assign({"a@x", "b@x", "c@x"});
            if (Indexed)
                List.Contains("a@x");
            EXPECT_EQ(List.IndexOf(Row.Text), Row.Index);
            List.MakeCurrentIfListed(Row.Text);
            EXPECT_EQ(List.CurrentIndex(), Row.Index < 0 ? 0 : Row.Index);
        }
    }
}

TEST(EntryListTest, MakeCurrentIgnoresRowsThatDoNotExistAndAlwaysAnnounces)
{
    TEntryList List;
    TMirror Mirror(List);
    List.MakeCurrent(0);
    EXPECT_EQ(List.CurrentIndex(), -1);
    List.Assign({"a@x", "b@x"});
    const int Before = Mirror.CurrentSignals();
    List.MakeCurrent(5);
    List.MakeCurrent(-1);
    EXPECT_EQ(List.CurrentIndex(), 0);
    List.MakeCurrent(0);
    List.MakeCurrent(0);
    EXPECT_EQ(Mirror.CurrentSignals() - Before, 2) << "a view scrolls to it again";
}

TEST(EntryListTest, PositionsThatDoNotExistThrow)
{
    TEntryList List;
    List.Assign({"a@x"});
    const std::vector<std::pair<const char*, std::function<void()>>> Calls = {
        {"Entry", [&] { List.Entry(1); }},
        {"Replace", [&] { List.Replace(-1, "x"); }},
        {"RemoveAt", [&] { List.RemoveAt(1); }},
        {"RemoveRows",
         [&] {
             List.RemoveRows({0, 1});
         }},
    };
    for (const auto& [Name, Call] : Calls) {
        SCOPED_TRACE(Name);
        try {
            Call();
            ADD_FAILURE() << "no exception";
        } catch (const EListError& E) {
            EXPECT_TRUE(E.Message().startsWith("List index out of bounds (")) << E.what();
        }
        EXPECT_EQ(List.Entries(), QStringList({"a@x"})) << "nothing changed";
    }
}

TEST(EntryListTest, AddNewSkipsEmptyTextsAndDuplicatesIncludingItsOwn)
{
    for (bool Sorted : {false, true}) {
        SCOPED_TRACE(Sorted ? "sorted" : "loaded order");
        TEntryList List;
        TMirror Mirror(List);
        List.Assign({"old@x"});
        if (Sorted)
            List.SwitchSortedOn();
        EXPECT_EQ(List.AddNew({"new@x", "", "NEW@X", "OLD@x", "second@x", "   "}), 3);
        const QStringList Expected = {"old@x", "new@x", "second@x", "   "};
        EXPECT_EQ(List.Entries(), Sorted ? SortedCopy(Expected) : Expected)
            << "a line of blanks is not empty";
        EXPECT_EQ(CurrentText(List), "old@x");
        const int Changes = Mirror.Changed();
        EXPECT_EQ(List.AddNew({"NEW@x", ""}), 0);
        EXPECT_EQ(Mirror.Changed(), Changes) << "nothing added, nothing changed";
    }
}

TEST(EntryListTest, ReplaceChecksNothingAndInSortedModeMovesTheEntryToItsPlace)
{
    TEntryList List;
    TMirror Mirror(List);
    List.Assign({"c@x", "a@x", "b@x"});
    List.Replace(0, "b@x");
    EXPECT_EQ(List.Entries(), QStringList({"b@x", "a@x", "b@x"})) << "a duplicate, in place";
    List.SwitchSortedOn();
    List.MakeCurrent(2);
    List.Replace(0, "");
    EXPECT_EQ(List.Entries(), QStringList({"", "b@x", "b@x"})) << "empty allowed";
    List.Replace(0, "z@x");
    EXPECT_EQ(List.Entries(), QStringList({"b@x", "b@x", "z@x"}));
    EXPECT_EQ(List.CurrentIndex(), 2) << "the replaced entry is current";
    EXPECT_TRUE(List.Contains("Z@x"));
    EXPECT_FALSE(List.Contains("c@x"));
}

// A removed current entry passes the mark to the nearest kept entry above it, else to the first
// entry left; both ways of removing (run by run, one reorder) agree.
TEST(EntryListTest, RemovingPassesTheCurrentEntryOn)
{
    const struct {
        const char* Why;
        int Current;
        QList<int> Rows;
        const char* CurrentAfter;
    } Rows[] = {
        {"the current entry alone: the one above takes over", 3, {3}, "2"},
        {"the first entry: the next one takes over", 0, {0}, "1"},
        {"a run with the current entry", 3, {2, 3}, "1"},
        {"the rows at the top", 1, {1, 0}, "2"},
        {"another entry: the current one stays", 4, {1}, "4"},
        {"nothing given", 2, {}, "2"},
        {"repeats", 4, {4, 4}, "3"},
    };
    for (const auto& Row : Rows) {
        for (bool ManyRuns : {false, true}) {
            SCOPED_TRACE(std::string(Row.Why) + (ManyRuns ? ", many runs" : ", few runs"));
            QStringList Texts = {"0", "1", "2", "3", "4", "5"};
            QList<int> Remove = Row.Rows;
            if (ManyRuns && !Remove.isEmpty()) {
                // Every other row of a long tail as well: more separate runs than the list
                // removes one by one.
                for (int I = 0; I < 200; ++I)
                    Texts << QStringLiteral("tail%1").arg(I);
                for (int I = 0; I < 200; I += 2)
                    Remove << 6 + I;
            }
            TEntryList List;
            TMirror Mirror(List);
            List.Assign(Texts);
            List.MakeCurrent(Row.Current);
            const int Steps = Mirror.Steps();
            List.RemoveRows(Remove);
            EXPECT_EQ(CurrentText(List), Row.CurrentAfter);
            EXPECT_EQ(List.Count(), Texts.size() - QSet<int>(Remove.begin(), Remove.end()).size());
            EXPECT_LE(Mirror.Steps() - Steps, 2) << "one run, or one reorder and one removal";
        }
    }
    TEntryList List;
    List.Assign({"a", "b"});
    List.RemoveRows({1, 0});
    EXPECT_EQ(List.CurrentIndex(), -1) << "everything removed";
}

TEST(EntryListTest, RemoveAtAndClear)
{
    TEntryList List;
    TMirror Mirror(List);
    List.Assign({"a@x", "b@x", "c@x"});
    List.RemoveAt(0);
    EXPECT_EQ(List.Entries(), QStringList({"b@x", "c@x"}));
    EXPECT_EQ(CurrentText(List), "b@x");
    EXPECT_FALSE(List.Contains("a@x"));
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.CurrentIndex(), -1);
    EXPECT_FALSE(List.Contains("b@x"));
    const int Changes = Mirror.Changed();
    List.Clear();
    EXPECT_EQ(Mirror.Changed(), Changes) << "an empty list stays as it is";
}

// Merges into a sorted list: one insert at a time, or beyond 64 new entries one reorder, the new
// entries placed by binary search (few against the list) or sorted together with the listed
// ones. The result and what views keep (the current entry, tracked rows) must be the same.
TEST(EntryListTest, MergesIntoASortedListKeepOrderCurrentAndTrackedRows)
{
    const struct {
        const char* Way;
        int Listed;
        int Added;
    } Rows[] = {
        {"single inserts", 3, 10},
        {"sorted together", 3, 300},
        {"placed by binary search", 5000, 100},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Way);
        TEntryList List;
        TMirror Mirror(List);
        QStringList Listed = Shuffled(Row.Listed - 3, "l");
        Listed << "m@x"
               << "c@x"
               << "q@x";
        List.Assign(Listed);
        List.SwitchSortedOn();
        List.MakeCurrentIfListed("q@x");
        Mirror.Track(List.IndexOf("c@x"));
        QStringList File;
        QStringList Expected = Listed;
        for (const QString& Text : Shuffled(Row.Added, "u")) {
            File << Text << Text.toUpper();
            Expected << Text;
        }
        File << "M@X";
        const int Steps = Mirror.Steps();
        EXPECT_EQ(List.AddNew(File), Row.Added);
        EXPECT_EQ(List.Entries(), SortedCopy(Expected));
        EXPECT_EQ(CurrentText(List), "q@x");
        EXPECT_EQ(Mirror.TrackedTexts(), QStringList({"c@x"}));
        EXPECT_LE(Mirror.Steps() - Steps, 64) << "no signal per entry beyond the threshold";
        EXPECT_EQ(List.AddNew({"U5@X"}), 0);
    }
}

TEST(EntryListTest, SortingAndBulkRemovalKeepTrackedRows)
{
    TEntryList List;
    TMirror Mirror(List);
    List.Assign(Shuffled(1000, "r"));
    Mirror.Track(10);
    Mirror.Track(500);
    const QStringList Tracked = Mirror.TrackedTexts();
    List.MakeCurrent(10);
    List.SwitchSortedOn();
    EXPECT_EQ(List.Entries(), SortedCopy(Shuffled(1000, "r")));
    EXPECT_EQ(Mirror.TrackedTexts(), Tracked);
    EXPECT_EQ(CurrentText(List), Tracked[0]);
    QList<int> Every3rd;
    for (int Row = 1; Row < 1000; Row += 3)
        Every3rd << Row;
    Every3rd.removeAll(List.IndexOf(Tracked[0]));
    Every3rd.removeAll(List.IndexOf(Tracked[1]));
    const int Steps = Mirror.Steps();
    List.RemoveRows(Every3rd);
    EXPECT_EQ(List.Count(), 1000 - Every3rd.size());
    EXPECT_EQ(Mirror.TrackedTexts(), Tracked);
    EXPECT_EQ(CurrentText(List), Tracked[0]);
    EXPECT_EQ(Mirror.Steps() - Steps, 2) << "one reorder, one removal";
}

TEST(EntryListTest, AssignSharesTheTextsAndSortsThemInSortedMode)
{
    const QStringList Texts = {"b@x", "a@x", "B@X"};
    TEntryList List;
    List.Assign(Texts);
    EXPECT_TRUE(List.Entries().isSharedWith(Texts)) << "no copy of a loaded list";
    List.SwitchSortedOn();
    List.Assign(Texts);
    EXPECT_EQ(List.Entries(), QStringList({"a@x", "b@x", "B@X"})) << "equal ones keep their order";
    EXPECT_EQ(List.CurrentIndex(), 0);
}

} // namespace

// The index hashes and compares folded texts without making them: every pair the case folding
// calls the same is one entry, within the basic plane and beyond it.
TEST(EntryListTest, DuplicatesFollowTheCaseFoldingOfEveryPlane)
{
    const struct {
        const char* Listed;
        const char* Looked;
        bool Same;
        const char* Why;
    } Rows[] = {
        {"Ann <ANN@X>", "ann <ann@x>", true, "ASCII"},
        {"JÜRGEN@X", "jürgen@x", true, "Latin-1"},
        {"ΣΑΣ@X", "σας@x", true, "final sigma folds to sigma"},
        {"\xF0\x90\x90\x80@x", "\xF0\x90\x90\xA8@X", true, "Deseret, beyond the basic plane"},
        {"a@x", "a@x ", false, "whole texts"},
        {"\xF0\x90\x90\x80@x", "\xF0\x90\x90\x81@x", false, "other letters beyond the plane"},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Why);
        TEntryList List;
        List.Add(QString::fromUtf8(Row.Listed));
        EXPECT_EQ(List.Contains(QString::fromUtf8(Row.Looked)), Row.Same);
        EXPECT_EQ(List.AddNew({QString::fromUtf8(Row.Looked)}), Row.Same ? 0 : 1);
    }
}
