// The SMTP route's own rules: the port text, and the body form chosen for text that cannot
// travel as raw lines. The exchange with a server is tested in tests/integration.

#include "mailing/delivery/SmtpDelivery.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageBodyForm.h"

#include "tests/support/CvErrorCapture.h"
#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(SmtpPortTextTest, DecimalNumbersFrom1To65535)
{
    const struct {
        const char* Text;
        quint16 Port;
    } valid[] = {{"587", 587}, {"1", 1}, {"65535", 65535}, {"025", 25}};
    for (const auto& row : valid)
        EXPECT_EQ(SmtpPortFromText(QString::fromLatin1(row.Text)), row.Port) << row.Text;

    // Out of range is refused like a text that is no number, not taken modulo 65536.
    for (const char* text : {"0", "65536", "70000", "-1", "abc", "", "25x", "0x19"}) {
        EXPECT_TRUE(ThrowsWithMessage<ECvConvertError>(
            [&] { SmtpPortFromText(QString::fromLatin1(text)); },
            QStringLiteral("'%1' is not a valid integer value").arg(QLatin1String(text))))
            << text;
    }
}

TEST(SmtpPortTextTest, ABadPortLeavesTheDeliveryAsAnError)
{
    TMailJob mail;
    mail.SetValue(QStringLiteral("to"), QStringLiteral("bob@example.org"));
    TSmtpSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = 0; // none given
    EXPECT_THROW(DeliverViaSmtp(settings, mail, {}), ECvConvertError);
}

// The form of the body: raw lines when they can travel as they are, else UTF-8 in
// quoted-printable (through the text part the writer makes when there are attachments).
TEST(MessageBodyFormTest, OnlyBodiesThatCannotTravelRawChange)
{
    const QString line998(998, u'x');
    const QString line999(999, u'x');
    const struct {
        const char* What;
        QStringList Body;
        bool Attachment;
        bool Changed;
    } cases[] = {
        {"plain ASCII", {"Hello", ".dot", ""}, false, false},
        {"a line of 998 characters, the most a message line may hold", {line998}, false, false},
        {"a line of 999 characters", {line999}, false, true},
        {"a Latin-1 character", {QStringLiteral("caf\u00e9")}, false, true},
        {"a character beyond Latin-1", {QStringLiteral("5 \u20ac")}, false, true},
        {"plain ASCII with an attachment", {"Hello"}, true, false},
        {"non-ASCII with an attachment", {QStringLiteral("\u00fc")}, true, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.What);
        TCvMessage message;
        message.SetBody(row.Body);
        if (row.Attachment)
            message.MessageParts().AddPart<TCvAttachmentFile>(QStringLiteral("/tmp/a.bin"));
        EXPECT_EQ(CvUseTransparentBodyForm(message), row.Changed);
        EXPECT_EQ(message.CharSet(), row.Changed ? QStringLiteral("utf-8") : QString());
        const bool singleForm = row.Changed && !row.Attachment;
        EXPECT_EQ(message.Encoding(), singleForm ? meMIME : meDefault);
        EXPECT_EQ(message.ContentType(), singleForm ? QStringLiteral("text/plain") : QString());
        EXPECT_EQ(message.ContentTransferEncoding(),
                  singleForm ? QStringLiteral("quoted-printable") : QString());
    }
}

} // namespace
