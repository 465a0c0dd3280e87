// Recipients from a table: which column holds the addresses, the entry made with the name
// column, rows without an address, and the fields each entry keeps.

#include "mailing/session/TableRecipients.h"

#include "coders/CvEMailAddress.h"
#include "coders/CvMailbox.h"
#include "mailing/job/DeliveryAddresses.h"
#include "mailing/session/ListMerge.h"
#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(TableRecipientsTest, FindsTheAddressColumn)
{
    const struct {
        const char* Why;
        TDelimitedTable Table;
        int Column;
    } Rows[] = {
        {"named Email, any case", {{"Name", "EMAIL"}, {{"Ann", "x"}}}, 1},
        {"named e-mail, with blanks", {{"Name", " E-Mail "}, {{"Ann", "a@x.org"}}}, 1},
        {"named mail", {{"Mail", "Name"}, {{"a@x.org", "Ann"}}}, 0},
        {"named address", {{"Id", "Address"}, {{"1", "a@x.org"}}}, 1},
        {"a name wins over values", {{"Contact", "Address"}, {{"a@x.org", "Main St"}}}, 1},
        {"first column of mostly addresses",
         {{"Who", "Contact", "Other"},
          {{"Ann", "a@x.org", "c@x.org"}, {"Bob", "wrong", "d@x.org"}, {"Cy", "b@x.org", ""}}},
         1},
        {"empty values do not count against it",
         {{"Who", "Contact"}, {{"Ann", ""}, {"Bob", ""}, {"Cy", "c@x.org"}}},
         1},
        {"entries with a display name are addresses",
         {{"Who", "To"}, {{"Ann", "Ann <a@x.org>"}}},
         1},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Why);
        EXPECT_EQ(CvTableRecipients(Row.Table).AddressColumn, Row.Column);
    }
}

TEST(TableRecipientsTest, ATableWithoutAddressesNamesItsColumns)
{
    const struct {
        TDelimitedTable Table;
        const char* Text;
    } Rows[] = {
        {{{"Name", "Company", "Certificate"}, {{"Ann", "Acme", "a.pdf"}}},
         "The file has no column of e-mail addresses. Its columns: Name, Company, Certificate."},
        // Half is not more than half.
        {{{"Contact"}, {{"a@x.org"}, {"nobody"}}},
         "The file has no column of e-mail addresses. Its columns: Contact."},
        {{}, "The file has no column of e-mail addresses. It has no columns."},
    };
    for (const auto& Row : Rows) {
        try {
            CvTableRecipients(Row.Table);
            ADD_FAILURE() << "accepted: " << Row.Text;
        } catch (const EListError& AError) {
            EXPECT_EQ(AError.Message(), Row.Text);
        }
    }
}

TEST(TableRecipientsTest, TheNameColumnGivesADisplayNameTheAddressReaderReadsBack)
{
    const struct {
        const char* Address;
        const char* Name;
        const char* Entry;
        const char* NameReadBack; // nullptr: the entry has no display name
    } Rows[] = {
        {"j@example.org", "John Doe", "John Doe <j@example.org>", "John Doe"},
        {" j@example.org ", "Doe, John", "\"Doe, John\" <j@example.org>", "Doe, John"},
        {"j@example.org", "Doe; \"Jo\"", "\"Doe; \\\"Jo\\\"\" <j@example.org>", "Doe; \"Jo\""},
        {"z@example.org", "Zoë Müller", "\"Zoë Müller\" <z@example.org>", "Zoë Müller"},
        {"j@example.org", "John\r\n  Doe", "John Doe <j@example.org>", "John Doe"},
        {"j@example.org", "", "j@example.org", nullptr},
        {"j@example.org", "  ", "j@example.org", nullptr},
        // An address value that names its person, or is none, is left as it is.
        {"Jo <j@example.org>", "John", "Jo <j@example.org>", "Jo"},
        {"not an address", "John", "not an address", nullptr},
        // A name the reader cannot carry (a control character) leaves the address alone.
        {"j@example.org", "John\x01", "j@example.org", nullptr},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Entry);
        const QString Entry =
            CvTableEntry(QString::fromUtf8(Row.Address), QString::fromUtf8(Row.Name));
        EXPECT_EQ(Entry, QString::fromUtf8(Row.Entry));
        TCvEMailAddressItem Back;
        if (CvParseMailbox(Entry, Back)) {
            EXPECT_EQ(Back.Name(),
                      Row.NameReadBack ? QString::fromUtf8(Row.NameReadBack) : QString());
            EXPECT_EQ(CvEntryAddresses(Entry), QStringList({Back.Address().toLower()}))
                << "one recipient, the same address";
        }
    }
}

TEST(TableRecipientsTest, EachRowWithAnAddressIsAnEntryWithItsWholeRow)
{
    const TDelimitedTable Table{{"Name", "Email", "Company"},
                                {{"Ann", "a@x.org", "Acme"},
                                 {"Nobody", "  ", "Acme"},
                                 {"Bob", "b@x.org", ""},
                                 {"", "", ""}}};
    const TTableRecipients Recipients = CvTableRecipients(Table);
    EXPECT_EQ(Recipients.Columns, Table.Columns);
    EXPECT_EQ(Recipients.Entries, QStringList({"Ann <a@x.org>", "Bob <b@x.org>"}));
    EXPECT_EQ(Recipients.Fields, (QList<QStringList>{Table.Rows[0], Table.Rows[2]}));
    EXPECT_EQ(Recipients.NameColumn, 0);
    EXPECT_EQ(Recipients.WithoutAddress, 2);
}

// The form Save to File writes: the entries kept as they are, whether addresses or not.
TEST(TableRecipientsTest, ASavedListGivesItsEntriesBackAsTheyWere)
{
    const TDelimitedTable Table{{"Entry", "Name", "Email"},
                                {{"\"Doe, John\" <j@x.org>", "Doe, John", "j@x.org"},
                                 {"typed by hand", "", ""},
                                 {"", "Nobody", "n@x.org"}}};
    const TTableRecipients Recipients = CvTableRecipients(Table);
    EXPECT_EQ(Recipients.Columns, QStringList({"Name", "Email"}));
    EXPECT_EQ(Recipients.Entries, QStringList({"\"Doe, John\" <j@x.org>", "typed by hand"}));
    EXPECT_EQ(Recipients.Fields, (QList<QStringList>{{"Doe, John", "j@x.org"}, {"", ""}}));
    EXPECT_EQ(Recipients.WithoutAddress, 1);
}

TEST(TableRecipientsTest, AMergedTableCountsAsLinesAndTellsTheRowsLeftOut)
{
    TEntryList List;
    List.Assign({"ann <a@x.org>"});
    const TDelimitedTable Table{
        {"Name", "Email"}, {{"Ann", "a@x.org"}, {"", "b@x.org"}, {"Cy", "broken"}, {"Dee", ""}}};
    const TListMerge Merge = CvMergeIntoList(List, CvTableRecipients(Table));
    EXPECT_EQ(Merge.Added, 2);
    EXPECT_EQ(Merge.Duplicates, 1);
    EXPECT_EQ(Merge.NoAddress, 1);
    EXPECT_EQ(Merge.WithoutAddress, 1);
    EXPECT_EQ(CvListMergeText(Merge),
              "2 lines were added, 1 was skipped as a duplicate; 1 added line is not an e-mail "
              "address. 1 row without an e-mail address was left out.");
    EXPECT_EQ(List.Fields(List.IndexOf("broken")).Value("name"), "Cy");
    EXPECT_EQ(CvListMergeText({3, 0, 0, 0}),
              "3 lines were added, 0 were skipped as duplicates; 0 added lines are not e-mail "
              "addresses.")
        << "nothing more for a line list";
}

} // namespace
