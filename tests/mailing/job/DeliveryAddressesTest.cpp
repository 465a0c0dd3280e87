// The sender and recipient entry as both delivery routes read them, and the check the window
// makes at Start.

#include "mailing/job/DeliveryAddresses.h"
#include "mailing/delivery/MapiDelivery.h"
#include "mailing/delivery/SmtpDelivery.h"

#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>

namespace {

// What Start asks: one valid address with an optional display name (CvParseMailbox's rules).
TEST(DeliveryAddressesTest, TheSenderIsExactlyOneAddressWithAnOptionalName)
{
    TCvEMailAddressItem sender;
    EXPECT_TRUE(ParseSender("Alice Example <alice@example.com>", &sender));
    EXPECT_EQ(sender.Name(), "Alice Example");
    EXPECT_EQ(sender.Address(), "alice@example.com");
    EXPECT_TRUE(ParseSender("alice@example.com"));
    for (const char* text : {"", "Alice Example", "a@example.com, b@example.com"}) {
        EXPECT_FALSE(ParseSender(text, &sender)) << text;
        EXPECT_EQ(sender.Address(), "alice@example.com") << "untouched";
    }
    EXPECT_EQ(InvalidSenderMessage(), "The sender is not a valid e-mail address.");
}

TEST(DeliveryAddressesTest, TheMailJobsAddressesOrTheFirstThatIsNotValid)
{
    TMailJob mail;
    mail.SetValue("sender", "Alice <alice@example.com>");
    mail.SetValue("to", "Bob <bob@example.org>; \"john doe\"@example.org");
    const TDeliveryAddresses addresses = ReadDeliveryAddresses(mail);
    EXPECT_EQ(addresses.Sender.Name(), "Alice");
    EXPECT_EQ(addresses.Sender.Address(), "alice@example.com");
    ASSERT_EQ(addresses.Recipients.Count(), 2);
    EXPECT_EQ(addresses.Recipients[1].Address(), "\"john doe\"@example.org");

    mail.SetValue("sender", "");
    EXPECT_TRUE(ReadDeliveryAddresses(mail).Sender.Address().isEmpty()) << "an empty sender stays";
}

// A provider that only counts the calls it gets.
class TCountingMapi : public TCvSimpleMapi {
public:
    int Calls = 0;

    ULONG MAPILogon(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE) noexcept override
    {
        ++Calls;
        return SUCCESS_SUCCESS;
    }
    ULONG MAPISendMail(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG) noexcept override
    {
        ++Calls;
        return SUCCESS_SUCCESS;
    }
    ULONG MAPILogoff(LHANDLE, ULONG_PTR, FLAGS, ULONG) noexcept override
    {
        ++Calls;
        return SUCCESS_SUCCESS;
    }
};

// Each unsafe entry is refused with the reason on both routes before anything is connected:
// nothing listens on port 1, so an SMTP delivery that tried would fail with a connection error,
// and the mail client is not called at all.
TEST(DeliveryAddressesTest, BothRoutesRefuseAnInvalidAddressBeforeConnecting)
{
    const struct {
        const char* Sender;
        const char* To;
        const char* Invalid;
    } cases[] = {
        {"alice@example.com", "a@example.org> NOTIFY=NEVER", "a@example.org> NOTIFY=NEVER"},
        {"a@x> BODY=8BITMIME", "a@example.org", "a@x> BODY=8BITMIME"},
        {"alice@example.com", "john doe@example.org", "john doe@example.org"},
        {"alice@example.com", "ok@example.org, nobody", "nobody"},
        {"alice@example.com", "<>", "<>"},
        {"alice@example.com", "", ""},
        {"Alice", "a@example.org", "Alice"},
    };
    TSmtpSettings settings;
    settings.Host = "127.0.0.1";
    settings.Port = 1;
    settings.ExplicitTLS = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.To);
        TMailJob mail;
        mail.SetValue("sender", c.Sender);
        mail.SetValue("to", c.To);
        const QString reason = CvInvalidAddressText(QString::fromUtf8(c.Invalid));
        // A sender that is not valid fails every recipient alike: the run pauses on it.
        const bool fatal = QLatin1String(c.Invalid) == QLatin1String(c.Sender);
        const TDeliveryOutcome smtp = DeliverViaSmtp(settings, mail, {"body"});
        EXPECT_EQ(smtp.Kind, TOutcomeKind::Failed);
        EXPECT_EQ(smtp.Reason, reason);
        EXPECT_EQ(smtp.Fatal, fatal);
        TCountingMapi mapi;
        const TDeliveryOutcome viaMapi = DeliverViaMapi(mapi, 0, mail, {"body"});
        EXPECT_EQ(viaMapi.Kind, TOutcomeKind::Failed);
        EXPECT_EQ(viaMapi.Reason, reason);
        EXPECT_EQ(viaMapi.Fatal, fatal);
        EXPECT_EQ(mapi.Calls, 0);
    }
}

} // namespace
