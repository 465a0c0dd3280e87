// The fields of a list read from a table: each entry's values stay with it through every change
// of the list, and tables merged into a list with other columns give the union of both.

#include "mailing/session/EntryList.h"

#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Each entry's values are made from its text, so that any entry can be checked wherever it is.
QStringList ValuesOf(const QString& AText)
{
    return {QStringLiteral("1:") + AText, QStringLiteral("2:") + AText};
}

const QStringList Columns = {QStringLiteral("Email"), QStringLiteral("Name")};

QList<QStringList> ValuesFor(const QStringList& ATexts)
{
    QList<QStringList> Values;
    for (const QString& Text : ATexts)
        Values << ValuesOf(Text);
    return Values;
}

QStringList Numbered(int ACount, const QString& APrefix)
{
    QStringList Texts;
    for (int I = 0; I < ACount; ++I)
        Texts << APrefix + QString::number(I * 7919 % ACount) + QStringLiteral("@x");
    return Texts;
}

// Every entry holds the values made from its text, or none when it came without fields.
void ExpectValuesFollowEntries(const TEntryList& AList, const QSet<QString>& AWithout = {})
{
    ASSERT_EQ(AList.FieldValues().size(), AList.Count());
    for (int Row = 0; Row < AList.Count(); ++Row) {
        const QString Text = AList.Entry(Row);
        const TRecipientFields Fields = AList.Fields(Row);
        EXPECT_EQ(Fields.Columns, AList.Columns());
        if (AWithout.contains(Text))
            EXPECT_EQ(Fields.Value("Email"), QString()) << Text.toStdString();
        else
            EXPECT_EQ(Fields.Values, ValuesOf(Text)) << "row " << Row;
    }
}

TEST(EntryListFieldsTest, ValuesMoveWithTheirEntries)
{
    // Sizes either side of the bulk threshold (64): single inserts and removals, and the
    // one-reorder paths.
    for (int Count : {5, 300}) {
        SCOPED_TRACE(Count);
        TEntryList List;
        const QStringList Texts = Numbered(Count, "r");
        List.AssignTable(Columns, Texts, ValuesFor(Texts));
        ExpectValuesFollowEntries(List);
        List.SwitchSortedOn();
        ExpectValuesFollowEntries(List);
        const QStringList More = Numbered(Count, "m");
        List.AddNew(Columns, More, ValuesFor(More));
        ExpectValuesFollowEntries(List);
        List.Add("typed@x");
        ExpectValuesFollowEntries(List, {"typed@x"});
        QList<int> EveryThird;
        for (int Row = 0; Row < List.Count(); Row += 3)
            EveryThird << Row;
        List.RemoveRows(EveryThird);
        ExpectValuesFollowEntries(List, {"typed@x"});
        List.RemoveAt(0);
        ExpectValuesFollowEntries(List, {"typed@x"});
    }
}

TEST(EntryListFieldsTest, ModifyKeepsTheEntrysFields)
{
    for (bool Sorted : {false, true}) {
        SCOPED_TRACE(Sorted ? "sorted" : "in loaded order");
        TEntryList List;
        List.AssignTable(Columns, {"b@x", "c@x", "a@x"}, ValuesFor({"b@x", "c@x", "a@x"}));
        if (Sorted)
            List.SwitchSortedOn();
        const int Row = List.IndexOf("c@x");
        List.Replace(Row, "0@x");
        const int Now = List.IndexOf("0@x");
        EXPECT_EQ(Now, Sorted ? 0 : Row);
        EXPECT_EQ(List.Fields(Now).Values, ValuesOf("c@x"));
        EXPECT_EQ(List.Fields(List.IndexOf("a@x")).Values, ValuesOf("a@x"));
    }
}

TEST(EntryListFieldsTest, MergingATableGivesTheUnionOfColumns)
{
    TEntryList List;
    List.Assign({"line@x"});
    EXPECT_TRUE(List.Columns().isEmpty());
    EXPECT_TRUE(List.FieldValues().isEmpty()) << "no cost without columns";
    List.AddNew({"Email", "Name"}, {"a@x"}, {{"a@x", "Ann"}});
    EXPECT_EQ(List.Columns(), QStringList({"Email", "Name"}));
    List.AddNew({"company", "NAME", "email", "Name"}, {"b@x", "a@x"},
                {{"Acme", "Bob", "b@x", "second Name"}, {"dup", "dup", "dup", "dup"}});
    // The list's columns first, then the new ones; a repeated column keeps its first values.
    EXPECT_EQ(List.Columns(), QStringList({"Email", "Name", "company"}));
    const struct {
        const char* Entry;
        QStringList Values; // Email, Name, company
        const char* Why;
    } Rows[] = {
        {"line@x", {"", "", ""}, "listed before any table: empty values"},
        {"a@x", {"a@x", "Ann", ""}, "from the first table, kept over its duplicate"},
        {"b@x", {"b@x", "Bob", "Acme"}, "columns matched by name, letter case ignored"},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Why);
        const TRecipientFields Fields = List.Fields(List.IndexOf(Row.Entry));
        for (qsizetype Column = 0; Column < List.Columns().size(); ++Column)
            EXPECT_EQ(Fields.Value(List.Columns()[Column]), Row.Values[Column]);
    }
    List.Add("typed@x");
    EXPECT_EQ(List.Fields(List.IndexOf("typed@x")).Value("Email"), QString());
}

TEST(EntryListFieldsTest, ColumnsAreAnnouncedAndOnlyWhenSomethingIsAdded)
{
    TEntryList List;
    List.AssignTable({"Email"}, {"a@x"}, {{"a@x"}});
    QList<std::pair<int, int>> Announced;
    QList<std::pair<int, int>> Inserted;
    QObject::connect(&List, &TEntryList::ColumnsAboutToBeInserted, [&](int AFirst, int ALast) {
        EXPECT_EQ(List.Columns().size(), 1) << "announced before";
        Announced << std::pair{AFirst, ALast};
    });
    QObject::connect(&List, &TEntryList::ColumnsInserted, [&](int AFirst, int ALast) {
        EXPECT_EQ(List.Count(), 1) << "the columns come before the rows that bring them";
        Inserted << std::pair{AFirst, ALast};
    });
    List.AddNew({"Email", "Name"}, {"A@X"}, {{"A@X", "dup"}});
    EXPECT_TRUE(Announced.isEmpty()) << "nothing added, no new columns";
    List.AddNew({"Name", "Email", "City"}, {"b@x"}, {{"Bob", "b@x", "Rome"}});
    EXPECT_EQ(Announced, (QList<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(Inserted, Announced);
    EXPECT_EQ(List.Fields(1).Values, QStringList({"b@x", "Bob", "Rome"}));
}

TEST(EntryListFieldsTest, AssignAndClearSetTheColumnsAnew)
{
    TEntryList List;
    int Resets = 0;
    QObject::connect(&List, &TEntryList::ResetDone, [&] { ++Resets; });
    List.AssignTable({"Email", "email", "Name"}, {"a@x", "b@x"}, {{"a@x", "x", "Ann"}});
    EXPECT_EQ(List.Columns(), QStringList({"Email", "Name"})) << "a repeated name is one column";
    EXPECT_EQ(List.Fields(0).Values, QStringList({"a@x", "Ann"}));
    EXPECT_EQ(List.Fields(1).Value("Name"), QString()) << "a missing row reads as empty";
    List.Assign({"c@x"});
    EXPECT_TRUE(List.Columns().isEmpty());
    EXPECT_TRUE(List.Fields(0).IsEmpty());
    List.AssignTable({"Email"}, {}, {});
    EXPECT_EQ(List.Columns(), QStringList({"Email"}));
    List.Clear();
    EXPECT_TRUE(List.Columns().isEmpty()) << "an empty list with columns is cleared too";
    EXPECT_EQ(Resets, 4);
}

} // namespace
