// Strict reading of the addresses a message is delivered from and to. The valid forms follow
// RFC 5321, 4.1.2 (Mailbox, Quoted-string) and RFC 5322, 3.4 (name-addr); the refused ones are
// the smuggling attempts a lenient reading turned into other SMTP commands or parameters.

#include "coders/CvMailbox.h"
#include "coders/CvEMailAddress.h"

#include "tests/support/CvErrorCapture.h"
#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of address texts through the envelope check, the parser of one address with an
// optional name and the parser of an address list, and compares the verdict and the parsed parts
// with the row. For the envelope, the predicate and the throwing check must agree on each refused
// text. The two parsers must work as all or nothing: the target is filled with a known value
// beforehand, and a refusal has to leave that value in place. Table texts are UTF-8 and are
// decoded before the call.
TEST(CvMailboxTest, EnvelopeAddresses)
{
    const struct {
        const char* Address;
        bool Valid;
        const char* Why;
    } cases[] = {
        {"alice@example.com", true, "plain"},
        {"a.b+tag@sub.example.org", true, "dots and plus"},
        {"\"john doe\"@example.org", true,
         "quoted local part with a blank (RFC 5321 Quoted-string)"},
        {"\"a\\\"b\"@example.org", true, "quoted pair inside the quoted local part"},
        {"user@[127.0.0.1]", true, "address literal"},
        {"-oQ@example.org", true, "a leading hyphen is no reason to refuse; it never stands alone"},
        {"", false, "empty"},
        {"postmaster", false, "no @"},
        {"@example.org", false, "empty local part"},
        {"alice@", false, "empty domain"},
        {"a@b@example.org", false, "two @ outside quotes"},
        {"a@example.org> NOTIFY=NEVER", false, "closes the bracket and adds a parameter"},
        {"a@x> BODY=8BITMIME", false, "adds a MAIL FROM parameter"},
        {"<a@example.org>", false, "brackets"},
        {"john doe@example.org", false, "unquoted blank"},
        {"a@example.org\r\nRCPT TO:<b@example.org>", false, "line break"},
        {"a\t@example.org", false, "tab"},
        {"j\u00f6rg@example.org", false, "not ASCII: would travel as \"?\""},
        {"\"john\" doe@example.org", false, "quotes that are not the whole local part"},
        {"\"john doe@example.org", false, "unterminated quote"},
        {"\"a<b\"@example.org", false, "angle bracket inside quotes"},
        {"a@exa\"mple.org", false, "quote in the domain"},
    };
    // Why is streamed into the assertions, since this loop sets no trace that would name the row.
    for (const auto& c : cases) {
        const QString address = QString::fromUtf8(c.Address);
        EXPECT_EQ(CvIsValidEnvelopeAddress(address), c.Valid) << c.Why;
        if (!c.Valid) {
            EXPECT_THROW(CvCheckEnvelopeAddress(address), ECvInvalidEMailAddress) << c.Why;
        }
    }
    // The message quotes the refused text as given, so a user can tell which address was meant.
    EXPECT_TRUE(ThrowsWithMessage<ECvInvalidEMailAddress>(
        [] { CvCheckEnvelopeAddress(QStringLiteral("x")); },
        QStringLiteral("'x' is not a valid e-mail address")));
}

// Checks how a text splits into name and address. Quotes are treated differently on the two sides:
// a name that is one quoted string loses them, as "Example, Alice" becomes Example, Alice, while a
// quoted local part such as "john doe"@example.org keeps them, because they belong to the address.
TEST(CvMailboxTest, OneAddressWithAnOptionalName)
{
    const struct {
        const char* Text;
        bool Valid;
        const char* Name;
        const char* Address;
    } cases[] = {
        {"alice@example.com", true, "", "alice@example.com"},
        {"  <alice@example.com>  ", true, "", "alice@example.com"},
        {"Alice Example <alice@example.com>", true, "Alice Example", "alice@example.com"},
        {"\"Example, Alice\" <alice@example.com>", true, "Example, Alice", "alice@example.com"},
        // One quoted string loses its quotes and escapes; a name typed bare stays as typed.
        {"\"O'Brien \\\"Danny\\\" \\\\o/\" <d@example.org>", true, "O'Brien \"Danny\" \\o/",
         "d@example.org"},
        {"O'Brien \"Danny\" <d@example.org>", true, "O'Brien \"Danny\"", "d@example.org"},
        {"J\u00f6rg \u041f\u0451\u0442\u0440 <j@example.org>", true,
         "J\u00f6rg \u041f\u0451\u0442\u0440", "j@example.org"},
        {"\"a<b\" <ab@example.org>", true, "a<b", "ab@example.org"},
        {"Bob <\"john doe\"@example.org>", true, "Bob", "\"john doe\"@example.org"},
        {"", false, "", ""},
        {"Alice", false, "", ""},
        {"Alice <>", false, "", ""},
        {"Alice <alice@example.com> trailing", false, "", ""},
        {"Alice <alice@example.com", false, "", ""},
        {"A <b> <alice@example.com>", false, "", ""},
        {"Evil\r\nBcc: x <alice@example.com>", false, "", ""},
        {"a@x> BODY=8BITMIME", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TCvEMailAddressItem item;
        // A name no row expects, so that a write to the item before a refusal shows.
        item.SetName(QStringLiteral("kept"));
        ASSERT_EQ(CvParseMailbox(QString::fromUtf8(c.Text), item), c.Valid);
        if (c.Valid) {
            EXPECT_EQ(item.Name(), QString::fromUtf8(c.Name));
            EXPECT_EQ(item.Address(), QString::fromUtf8(c.Address));
        } else {
            EXPECT_EQ(item.Name(), QStringLiteral("kept")) << "untouched on failure";
        }
    }
}

// Checks splitting at commas and semicolons. A separator inside quotes does not split, empty
// entries after an address are skipped, and a group such as Friends: yields just its members. One
// bad entry refuses the whole list.
TEST(CvMailboxTest, AddressLists)
{
    const struct {
        const char* Text;
        const char* Invalid; // nullptr: valid
        QStringList Addresses;
    } cases[] = {
        {"a@example.org", nullptr, {"a@example.org"}},
        {"a@example.org, B <b@example.org>; c@example.org",
         nullptr,
         {"a@example.org", "b@example.org", "c@example.org"}},
        {"\"Doe, John\" <j@example.org>,,", nullptr, {"j@example.org"}},
        {"Friends: a@example.org, b@example.org;", nullptr, {"a@example.org", "b@example.org"}},
        {"\"john doe\"@example.org", nullptr, {"\"john doe\"@example.org"}},
        {"a@example.org, <b@example.org, c@example.org>", "<b@example.org, c@example.org>", {}},
        {"a@example.org> NOTIFY=NEVER", "a@example.org> NOTIFY=NEVER", {}},
        {"ok@example.org, no address", "no address", {}},
        {"<>", "<>", {}},
        {"  ", "", {}},
        {", ;", ", ;", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TCvEMailAddressList list;
        // The old entry serves both outcomes: a valid text must replace it, since no row lists it,
        // and a refused one must leave it as the sole entry.
        list.Add().SetAddress(QStringLiteral("old@example.org"));
        // Blanks alone are reported as an empty text, so the start value has to differ from that
        // to show that the parameter was written.
        QString invalid = QStringLiteral("unset");
        const bool valid = CvParseMailboxList(QString::fromUtf8(c.Text), list, &invalid);
        ASSERT_EQ(valid, c.Invalid == nullptr);
        if (!valid) {
            EXPECT_EQ(invalid, QString::fromUtf8(c.Invalid));
            EXPECT_EQ(list.Count(), 1) << "untouched on failure";
            continue;
        }
        QStringList addresses;
        for (int i = 0; i < list.Count(); ++i)
            addresses += list[i].Address();
        EXPECT_EQ(addresses, c.Addresses);
    }
}

} // namespace
