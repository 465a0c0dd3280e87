/*
 * Tests the parsing, display and list handling of e-mail addresses. An item holds a name and an
 * address; its text form is parsed into these two fields and built from them again, and a list
 * does the same for several items separated by commas. Tables of texts fix the exact results, and
 * round trips check that parsing undoes the display form. The list tests also cover ownership,
 * copying, operations on a list with itself, and sorting compared with a simple reference sort.
 * Random and very long delimiter runs check that parsing always comes to an end.
 */
#include "coders/CvEMailAddress.h"

#include <gtest/gtest.h>

#include <QCollator>

#include <random>

namespace {

struct NameAddress {
    QString Name;
    QString Address;
};

// Fills the fields directly, without the parser, so a test can hold a name or address that parsing
// would change.
TCvEMailAddressItem Item(const QString& AName, const QString& AAddress)
{
    TCvEMailAddressItem item;
    item.SetName(AName);
    item.SetAddress(AAddress);
    return item;
}

// Copies the fields out in list order, so the result stays usable after the list itself is
// changed.
std::vector<NameAddress> Contents(const TCvEMailAddressList& AList)
{
    std::vector<NameAddress> result;
    for (int i = 0; i < AList.Count(); ++i)
        result.push_back({AList[i].Name(), AList[i].Address()});
    return result;
}

void ExpectContents(const TCvEMailAddressList& AList, const std::vector<NameAddress>& AExpected)
{
    const std::vector<NameAddress> actual = Contents(AList);
    // Unequal sizes leave this function before the loop, which indexes both vectors with one
    // counter. The calling test goes on, so callers in a loop set SCOPED_TRACE to show which case
    // failed.
    ASSERT_EQ(actual.size(), AExpected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].Name, AExpected[i].Name) << i;
        EXPECT_EQ(actual[i].Address, AExpected[i].Address) << i;
    }
}

TEST(CvEMailAddressItem, ParsesOneAddressText)
{
    const struct {
        const char* Text;
        const char* Name;
        const char* Address;
    } cases[] = {
        // The usual forms.
        {"user@example.com", "", "user@example.com"},
        {"John Doe <john@example.com>", "John Doe", "john@example.com"},
        {"\"John Doe\" <john@example.com>", "John Doe", "john@example.com"},
        {"john@example.com (John Doe)", "", "john@example.com"},
        {"<john@example.com>", "", "john@example.com"},
        {"  \"Doe, John\"   <j@example.com>  ", "Doe, John", "j@example.com"},
        // No delimiter at all: the whole text is the address.
        {"postmaster", "", "postmaster"},
        {" \t ", "", ""},
        // A quoted local part loses its quotes.
        {"<\"john doe\"@example.com>", "", "john doe@example.com"},
        {"Bob <\"john doe\"@example.com>", "Bob", "john doe@example.com"},
        {"Bob <>", "Bob", ""},
        // Blanks around the dots of a bracketed domain are dropped.
        {"<a@example . com>", "", "a@example.com"},
        // Comments in the name are dropped.
        {"John (the boss) Doe <j@example.com>", "John Doe", "j@example.com"},
        // An "@" after the closing bracket ends parsing: the rest joins the name.
        {"John <john@example.com> x@y", "Johnx@y", "john@example.com"},
    };
    for (const auto& c : cases) {
        const TCvEMailAddressItem item{QString::fromUtf8(c.Text)};
        EXPECT_EQ(item.Name(), QString::fromUtf8(c.Name)) << c.Text;
        EXPECT_EQ(item.Address(), QString::fromUtf8(c.Address)) << c.Text;
    }
}

// A comma, full stop or non-ASCII letter puts the name in quotes, and inside them a quote or
// backslash gets a backslash in front: a"b\c is shown as "a\"b\\c". A name without an address
// keeps empty brackets, so that it cannot be read back as an address.
TEST(CvEMailAddressItem, DisplayForm)
{
    const struct {
        const char* Name;
        const char* Address;
        const char* Text;
    } cases[] = {
        {"Bob", "bob@example.com", "Bob <bob@example.com>"},
        {"Bob Smith Jr.", "bob@example.com", "\"Bob Smith Jr.\" <bob@example.com>"},
        {"Doe, John", "j@example.com", "\"Doe, John\" <j@example.com>"},
        {"a\"b\\c", "x@example.com", "\"a\\\"b\\\\c\" <x@example.com>"},
        {"Jos\xc3\xa9", "j@example.com", "\"Jos\xc3\xa9\" <j@example.com>"},
        // A name equal to the address, in any case, reads as the bare address.
        {"BOB@Example.com", "bob@example.com", "bob@example.com"},
        {"", "bob@example.com", "bob@example.com"},
        {"Bob", "", "Bob <>"},
        {"", "", ""},
        {"", "postmaster", "postmaster"},
        // A local part with a blank is quoted and always bracketed.
        {"", "john doe@example.com", "<\"john doe\"@example.com>"},
        {"", "a\"b@example.com", "<\"a\\\"b\"@example.com>"},
        // Only the first character outside the plain set decides: here the full stop.
        {"", "a.b c@example.com", "a.b c@example.com"},
        // The split is at the last "@".
        {"", "a b@c@example.com", "<\"a b@c\"@example.com>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Item(QString::fromUtf8(c.Name), QString::fromUtf8(c.Address)).Text(),
                  QString::fromUtf8(c.Text))
            << c.Name << " / " << c.Address;
    }
}

// Parsing the display form must give back both fields. A name equal to its address could not
// survive this, since only the bare address is shown, so no pair here has one.
TEST(CvEMailAddressItem, OrdinaryFormsSurviveTheirDisplayForm)
{
    const NameAddress pairs[] = {
        {"", "a@example.com"},
        {"Bob", "bob@example.com"},
        {"Bob Smith Jr.", "bob.smith@example.com"},
        {"Doe, John", "j@example.com"},
        {"O'Brien", "ob@example.org"},
        {QStringLiteral("Jos\u00e9 M\u00fcller"), "jm@example.de"},
        {QStringLiteral("\u674e\u5c0f\u9f99"), "li@example.cn"},
        {"Team [ops]; on call", "ops+pager@example.net"},
        {"Support (24/7)", "support@example.com"},
        {"A. B. C.", "abc@sub.example.co.uk"},
        {"", "john doe@example.com"},
        {"Bob", "john doe@example.com"},
        {"", "user.name+tag@example.com"},
        {"Bob", ""},
    };
    TCvEMailAddressList list;
    for (const NameAddress& p : pairs) {
        const TCvEMailAddressItem original = Item(p.Name, p.Address);
        const TCvEMailAddressItem parsed{original.Text()};
        EXPECT_EQ(parsed.Name(), p.Name) << original.Text().toStdString();
        EXPECT_EQ(parsed.Address(), p.Address) << original.Text().toStdString();
        // Add returns a reference to the new, empty item in the list, and Assign copies the fields
        // into it.
        list.Add().Assign(original);
    }
    // The same through the list form.
    TCvEMailAddressList reparsed;
    // Here the quotes matter even more: the comma in "Doe, John" and the semicolon in "Team [ops];
    // on call" would otherwise act as list or group delimiters.
    reparsed.SetEMailAddresses(list.EMailAddresses());
    ExpectContents(reparsed, Contents(list));
}

TEST(CvEMailAddressItem, DomainAndUser)
{
    // Reading splits at the last "@", giving "a@b" and "example.com". Writing the domain keeps
    // only what stands before the first one, so "b" is lost as well.
    TCvEMailAddressItem item = Item("", "a@b@example.com");
    EXPECT_EQ(item.Domain(), QStringLiteral("example.com"));
    EXPECT_EQ(item.User(), QStringLiteral("a@b"));
    item.SetDomain("example.org"); // writing cuts at the first "@"
    EXPECT_EQ(item.Address(), QStringLiteral("a@example.org"));
    item.SetUser("z");
    EXPECT_EQ(item.Address(), QStringLiteral("z@example.org"));

    // Without an "@" both parts read as empty, yet the setters keep the text: SetUser treats it as
    // the domain and SetDomain treats it as the user.
    TCvEMailAddressItem bare = Item("", "host");
    EXPECT_EQ(bare.Domain(), QString());
    EXPECT_EQ(bare.User(), QString());
    bare.SetUser("u");
    EXPECT_EQ(bare.Address(), QStringLiteral("u@host"));
    bare.SetAddress("local");
    bare.SetDomain("example.com");
    EXPECT_EQ(bare.Address(), QStringLiteral("local@example.com"));
}

// SetAddress neither trims nor parses, and Assign copies the field as it stands. Only the text
// forms go through the parser.
TEST(CvEMailAddressItem, AddressIsStoredAsAssigned)
{
    TCvEMailAddressItem item;
    item.SetAddress("  Some One <x@y>  ");
    EXPECT_EQ(item.Address(), QStringLiteral("  Some One <x@y>  "));
    TCvEMailAddressItem copy;
    copy.Assign(item);
    EXPECT_EQ(copy.Address(), item.Address());
}

// Entries without name and address, such as the gap in ",," or a bare "<>", add no item.
TEST(CvEMailAddressList, ParsesListTexts)
{
    const struct {
        const char* Text;
        std::vector<NameAddress> Items;
    } cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"a@example.com, c@example.org", {{"", "a@example.com"}, {"", "c@example.org"}}},
        {"a@example.com,,c@example.org", {{"", "a@example.com"}, {"", "c@example.org"}}},
        {"a@example.com, <>, , c@example.org", {{"", "a@example.com"}, {"", "c@example.org"}}},
        // Group names are dropped; members become ordinary items.
        {"Friends: a@example.com, c@example.org;", {{"", "a@example.com"}, {"", "c@example.org"}}},
        {"G: a@example.com; H: b@example.com;", {{"", "a@example.com"}, {"", "b@example.com"}}},
        // Commas inside quotes and comments do not separate.
        {"\"Doe, John\" <j@example.com>", {{"Doe, John", "j@example.com"}}},
        {"a@example.com (x, y), b@example.org", {{"", "a@example.com"}, {"", "b@example.org"}}},
        {"postmaster", {{"", "postmaster"}}},
        {"Bob <b@example.com>,\r\n  Ann <a@example.com>",
         {{"Bob", "b@example.com"}, {"Ann", "a@example.com"}}},
    };
    for (const auto& c : cases) {
        TCvEMailAddressList list;
        // An old item shows that SetEMailAddresses replaces the contents, also when the new text
        // is empty.
        list.Add().SetAddress("stale@example.com");
        list.SetEMailAddresses(QString::fromUtf8(c.Text));
        SCOPED_TRACE(c.Text);
        ExpectContents(list, c.Items);
    }
}

TEST(CvEMailAddressList, ReadsBackAsOneText)
{
    TCvEMailAddressList list;
    EXPECT_EQ(list.EMailAddresses(), QString());
    // Items are joined with a comma and one blank, and a name is quoted only where its own display
    // form needs it.
    list.SetEMailAddresses("a@example.com, c@example.org");
    EXPECT_EQ(list.EMailAddresses(), QStringLiteral("a@example.com, c@example.org"));
    list.SetEMailAddresses("\"Doe, John\" <j@example.com>");
    EXPECT_EQ(list.EMailAddresses(), QStringLiteral("\"Doe, John\" <j@example.com>"));
}

TEST(CvEMailAddressList, OwnershipAndCopies)
{
    TCvEMailAddressList list;
    // This reference is used again after 100 more items were added. The list must therefore never
    // move its items when it grows; storing them directly in a growing array would break callers
    // that keep such references.
    TCvEMailAddressItem& first = list.Add();
    first.SetAddress("a@example.com");
    for (int i = 0; i < 100; ++i)
        list.Add();
    EXPECT_EQ(first.Address(), QStringLiteral("a@example.com")); // still valid
    EXPECT_EQ(list.Count(), 101);
    // Removes one of the blank items, so the first item and the reference to it are not affected.
    list.Delete(1);
    EXPECT_EQ(list.Count(), 100);
    // Valid indexes run from 0 to Count() - 1, so 100 is the first one past the end.
    EXPECT_THROW(list.Items(100), ECvListIndexError);
    EXPECT_THROW(list.Delete(-1), ECvListIndexError);

    // The copy owns items of its own: changing one there leaves the source as it was.
    TCvEMailAddressList copy(list);
    copy[0].SetAddress("changed@example.com");
    EXPECT_EQ(list[0].Address(), QStringLiteral("a@example.com"));
    // Assigning a list to itself must keep the items; clearing the target before copying would
    // lose them.
    copy.Assign(copy);
    EXPECT_EQ(copy.Count(), 100);
    // Adding a list to itself doubles it once. A loop that asked for the current count at each
    // step would never reach the end.
    copy.AddItems(&copy);
    EXPECT_EQ(copy.Count(), 200);
    copy.AddItems(nullptr);
    list.SetItem(0, Item("N", "n@example.com"));
    EXPECT_EQ(list[0].Name(), QStringLiteral("N"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(CvEMailAddressList, DomainsAndLines)
{
    TCvEMailAddressList list;
    list.SetEMailAddresses("A@Example.COM, Bob <b@example.com>, c@Other.org, nodomain");
    // GetDomains replaces the list, lowers the case, and keeps each domain once in order of first
    // appearance. "nodomain" has no "@" and adds an empty entry.
    QStringList domains{"stale"};
    list.GetDomains(&domains);
    EXPECT_EQ(domains, (QStringList{"example.com", "other.org", ""}));
    list.GetDomains(nullptr);

    // FillTStrings, by contrast, appends to what is already there.
    QStringList lines{"kept"};
    list.FillTStrings(lines);
    EXPECT_EQ(lines, (QStringList{"kept", "A@Example.COM", "Bob <b@example.com>", "c@Other.org",
                                  "nodomain"}));

    TCvEMailAddressList found;
    list.AddressesByDomain(found, "EXAMPLE.com");
    ExpectContents(found, {{"", "A@Example.COM"}, {"Bob", "b@example.com"}});
    // Source and result are the same list, so the matches have to be collected before the old
    // items go.
    list.AddressesByDomain(list, "other.org"); // into itself
    ExpectContents(list, {{"", "c@Other.org"}});
}

// The exchange sort as the list's contract describes it, for comparison.
void BubbleSortByDomain(TCvEMailAddressList& AList)
{
    const QCollator collator; // the user's locale, case-sensitive
    // As many passes as there are items are enough for any starting order. Only a strictly greater
    // domain is exchanged, so items with equal domains keep their order.
    for (int pass = 0; pass < AList.Count(); ++pass) {
        for (int i = 0; i + 1 < AList.Count(); ++i) {
            if (collator.compare(AList[i].Domain(), AList[i + 1].Domain()) > 0) {
                // Exchanges texts, not items, so both are parsed anew and may lose outer blanks,
                // while an item that never moves keeps them. SortByDomain has to reproduce this
                // too. The first text must be read before its item is overwritten.
                const QString first = AList[i].Text();
                AList[i].SetText(AList[i + 1].Text());
                AList[i + 1].SetText(first);
            }
        }
    }
}

TEST(CvEMailAddressList, SortByDomainMatchesExchangeSort)
{
    // Names with outer blanks show whether an item was re-parsed (the parser trims them).
    const QString names[] = {"", " Ann ", "Bob", " Cy"};
    const QString domains[] = {"example.com", "Example.com", "b.example",
                               "a.example",   "zz.org",      ""};
    std::mt19937 gen(7);
    for (int round = 0; round < 200; ++round) {
        TCvEMailAddressList list;
        // From 0 to 8 items, so empty and single-item lists are included.
        const int count = int(gen() % 9);
        for (int i = 0; i < count; ++i) {
            TCvEMailAddressItem& item = list.Add();
            // The divisors 4 and 6 must match the sizes of the two arrays. Taking the generator's
            // output directly gives the same lists with any standard library.
            item.SetName(names[gen() % 4]);
            // The running number makes each address unique, so a changed order among equal domains
            // is noticed.
            item.SetAddress(QStringLiteral("u%1@").arg(i) + domains[gen() % 6]);
        }
        // Copied before sorting, so both sorts start from the same order.
        TCvEMailAddressList expected(list);
        BubbleSortByDomain(expected);
        list.SortByDomain();
        SCOPED_TRACE(round);
        ExpectContents(list, Contents(expected));
    }
}

// Nothing is compared with an expected text: the point is that each call returns, for the list
// parser, the item parser and both display forms.
TEST(CvEMailAddressList, HostileTextsDoNotBreakTheParsers)
{
    // Holds 16 pieces, the divisor used below to pick one.
    const QString pieces[] = {"\"", "(", ")",  "<", ">",  "@", ".",      ",",
                              ";",  ":", "\\", " ", "\t", "a", "\u00e9", "\r\n"};
    std::mt19937 gen(11);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(gen() % 40);
        for (int i = 0; i < length; ++i)
            text += pieces[gen() % 16];
        TCvEMailAddressList list;
        list.SetEMailAddresses(text);
        (void)list.EMailAddresses();
        TCvEMailAddressItem item{text};
        (void)item.Text();
    }
    // Long runs of each delimiter.
    for (const QString& piece : pieces) {
        // A parser that rescans the text for each delimiter, or calls itself once per nested
        // bracket, would stall or run out of stack on 100000 of them.
        const QString text = QStringLiteral("x@y ") + piece.repeated(100000) + QStringLiteral(" z");
        TCvEMailAddressList list;
        list.SetEMailAddresses(text);
        TCvEMailAddressItem item{text};
        EXPECT_GE(list.Count(), 0);
    }
}

} // namespace
