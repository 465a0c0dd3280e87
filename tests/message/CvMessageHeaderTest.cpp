// Header generation: the form of the message and the header lines in their fixed order.

#include "MessageTestSupport.h"

#include "coders/CvCharsetTable.h"
#include "coders/CvGlobalProtocols.h"
#include "message/CvText.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

// Checks which header lines a message generates, in what order and with what values. Generate
// switches the message to UTF-8 headers, builds the lines and returns their names; Header then
// reads one value from that last result, so it has to follow a Generate call. Each test starts
// with a new fixture and so an empty message, and changes made to it between two Generate calls
// show what a repeated run keeps, replaces or drops.
class CvMessageHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without its attachment files.
        ASSERT_TRUE(FDir.isValid());
        FFileA = WriteFile(FDir, "a.bin", "aaa");
        FFileB = WriteFile(FDir, "b.bin", "bbb");
    }

    QStringList Generate()
    {
        UseUtf8Headers(FMsg);
        FMsg.GenerateHeader();
        return HeaderNames(FMsg.LastGeneratedHeaders());
    }
    QString Header(const QString& AName) const { return FMsg.LastGeneratedHeaders().Values(AName); }

    // Declared before the message, so it is destroyed after it: the directory with the attachment
    // files outlives the message that refers to them.
    QTemporaryDir FDir;
    QString FFileA;
    QString FFileB;
    TCvMessage FMsg;
};

TEST_F(CvMessageHeader, MailerMessageWithoutAttachments)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"body"});
    EXPECT_EQ(Generate(), QStringList({"From", "Subject", "To", "Date", "Message-ID"}));
    EXPECT_EQ(FMsg.Encoding(), mePlainText);
    // A name that only repeats the address is what spam filters look for: none is made up.
    EXPECT_EQ(Header("From"), "a@example.com");
    EXPECT_EQ(FMsg.From().Name(), QString());
    EXPECT_EQ(Header("To"), "b@example.com");
}

// RFC 5322, 3.6.4: msg-id is "<" id-left "@" id-right ">"; id-left carries 128 random bits.
TEST_F(CvMessageHeader, EveryMessageGetsItsOwnMessageIdInTheSendersDomain)
{
    // The sender's domain wins over the one in From, and an address literal keeps its brackets.
    // With no address, no "@" or a blank in the domain, the computer name takes its place.
    const struct {
        const char* Sender;
        const char* From;
        QString Domain;
    } cases[] = {
        {"", "a@example.com", "example.com"},
        {"s@sender.example.org", "a@example.com", "sender.example.org"},
        {"", "a@[192.0.2.1]", "[192.0.2.1]"},
        {"", "", LocalComputerName()},
        {"", "no-domain", LocalComputerName()},
        {"", "a@bad domain", LocalComputerName()},
    };
    QStringList ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.From);
        FillLikeTheMailer(FMsg, "b@example.com", c.From, "Hello", {"body"});
        FMsg.Sender().SetAddress(c.Sender);
        Generate();
        const QString id = Header("Message-ID");
        // 32 hex digits of 4 bits each give the 128 bits. The domain is escaped because its dots
        // and brackets would otherwise act as pattern characters.
        EXPECT_TRUE(
            QRegularExpression("^<[0-9a-f]{32}@" + QRegularExpression::escape(c.Domain) + ">$")
                .match(id)
                .hasMatch())
            << id.toStdString();
        EXPECT_EQ(FMsg.MsgId(), id);
        EXPECT_EQ(Header("In-Reply-To"), QString()) << "never a reply to itself";
        // Written again, the message keeps its id.
        Generate();
        EXPECT_EQ(Header("Message-ID"), id);
        ids += id;
    }
    ids.removeDuplicates();
    // The one message object is refilled for all six cases, so six distinct ids also show that no
    // id is carried over from the case before.
    EXPECT_EQ(ids.size(), std::size(cases));
}

TEST_F(CvMessageHeader, MailerMessageWithBodyAndAttachments)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"body"}, {FFileA, FFileB});
    EXPECT_EQ(Generate(), QStringList({"From", "Subject", "To", "Content-Type", "MIME-Version",
                                       "Date", "Message-ID"}));
    EXPECT_EQ(FMsg.Encoding(), meMIME);
    EXPECT_EQ(FMsg.AttachmentEncoding(), "MIME");
    EXPECT_EQ(FMsg.ContentType(), "multipart/mixed");
    EXPECT_TRUE(FMsg.CharSet().isEmpty());
    EXPECT_FALSE(FMsg.IsMsgSinglePartMime());
    const QString boundary = FMsg.MIMEBoundary().Boundary();
    EXPECT_EQ(Header("Content-Type"), "multipart/mixed; boundary=\"" + boundary + "\"");
    EXPECT_EQ(Header("MIME-Version"), "1.0");
    // A multipart body has no text of its own, so no charset, even when the body has one.
    FMsg.SetCharSet("utf-8");
    Generate();
    // The boundary is read again after the second run, so the check holds whether or not
    // generating draws a new one.
    EXPECT_EQ(Header("Content-Type"),
              "multipart/mixed; boundary=\"" + FMsg.MIMEBoundary().Boundary() + "\"");
}

TEST_F(CvMessageHeader, SinglePartMimeLeavesTheContentLinesToThePart)
{
    // A body of blanks and empty lines counts as no body, which leaves the attachment as the only
    // part. MIME-Version is still written, but no Content-Type.
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"  ", ""}, {FFileA});
    EXPECT_EQ(Generate(),
              QStringList({"From", "Subject", "To", "MIME-Version", "Date", "Message-ID"}));
    EXPECT_TRUE(FMsg.IsMsgSinglePartMime());
}

TEST_F(CvMessageHeader, SubjectEncoding)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "", {});
    EXPECT_FALSE(Generate().contains("Subject"));
    FMsg.SetSubject("Plain words");
    Generate();
    EXPECT_EQ(Header("Subject"), "Plain words");
    FMsg.SetSubject(U(u"Gr\u00fc\u00dfe"));
    Generate();
    // The seven UTF-8 bytes of the word become twelve base64 characters. Pure ASCII, as above, is
    // written unencoded.
    EXPECT_EQ(Header("Subject"), "=?UTF-8?B?R3LDvMOfZQ==?=");
}

TEST_F(CvMessageHeader, InitializeIsoFollowsTheSystemLanguageAndTheEvent)
{
    QChar letter;
    QString charSet;
    // Called directly, without Generate, so the character set depends on the machine's locale; the
    // expected name is looked up from the same locale.
    FMsg.InitializeISO(letter, charSet);
    const int row = CharsetRowForLocale(QLocale::system());
    EXPECT_EQ(letter, u'B');
    EXPECT_EQ(charSet, row == csrUnicode11 ? QStringLiteral("UTF-8") : CharsetName(row));
    // The handler receives both values by reference and has the last word: what it sets or appends
    // is what the caller gets.
    FMsg.SetOnInitializeISO([](QChar& VLetter, QString& VCharSet) {
        VLetter = u'Q';
        VCharSet += QStringLiteral("!");
    });
    FMsg.InitializeISO(letter, charSet);
    EXPECT_EQ(letter, u'Q');
    EXPECT_TRUE(charSet.endsWith(u'!'));
}

TEST_F(CvMessageHeader, AddressLines)
{
    FillLikeTheMailer(FMsg, "b@example.com", "", "s", {});
    FMsg.From(); // leaves an empty first item: no From line
    FMsg.Sender().SetAddress("sender@example.com");
    FMsg.CCList().SetEMailAddresses("c@example.com");
    FMsg.BccList().SetEMailAddresses("hidden@example.com");
    FMsg.ReplyTo().SetEMailAddresses(U(u"J\u00fcrgen <j@example.com>"));
    FMsg.ReceiptRecipient().SetAddress("r@example.com");
    // The Bcc address leaves no line, so hidden recipients stay out of the header. The single
    // receipt recipient yields two lines, Disposition-Notification-To and Return-Receipt-To.
    EXPECT_EQ(Generate(), QStringList({"Subject", "To", "Cc", "Sender", "Reply-To",
                                       "Disposition-Notification-To", "Return-Receipt-To", "Date",
                                       "Message-ID"}));
    EXPECT_EQ(Header("Sender"), "sender@example.com");
    // Only the display name is encoded; the address has to stay readable as plain text.
    EXPECT_EQ(Header("Reply-To"), "=?UTF-8?B?SsO8cmdlbg==?= <j@example.com>");
    EXPECT_EQ(Header("Return-Receipt-To"), "r@example.com");
}

TEST_F(CvMessageHeader, PriorityLines)
{
    const std::tuple<TCvMessagePriority, const char*, const char*> cases[] = {
        {mpHighest, "urgent", "1"},
        {mpHigh, "urgent", "2"},
        {mpNormal, "", ""},
        {mpLow, "non-urgent", "4"},
        {mpLowest, "non-urgent", "5"}};
    for (const auto& [priority, text, number] : cases) {
        FMsg.SetPriority(priority);
        Generate();
        // A missing line reads as an empty string, which is what normal priority expects. That
        // case runs after mpHigh on the same message, so lines left over from the earlier run
        // would fail it.
        EXPECT_EQ(Header("Priority"), text);
        EXPECT_EQ(Header("X-Priority"), number);
    }
}

TEST_F(CvMessageHeader, DateIsTheMessageDateWhenSet)
{
    const QDateTime date(QDate(2014, 1, 5), QTime(13, 4, 5));
    FMsg.SetDate(date);
    Generate();
    EXPECT_EQ(Header("Date"), DateTimeToInternetText(date));
    // The comparison stops at the blank before the zone offset, since the offset depends on the
    // machine's time zone.
    EXPECT_TRUE(Header("Date").startsWith("Sun, 5 Jan 2014 13:04:05 "));
}

TEST_F(CvMessageHeader, RawAndExtraLines)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Generated", {});
    FMsg.AddHeader("X-First: raw");
    FMsg.AddHeader("subject: raw subject");
    FMsg.AddHeader("Message-ID: <raw@example.com>");
    FMsg.ExtraHeaders().SetValue("X-Mailer", "Corvelle");
    FMsg.ExtraHeaders().SetValue("To", "extra@example.com");
    // Raw lines come first and keep their places even when a generated value replaces theirs, as
    // with Subject and Message-ID. Extra lines are appended after the generated ones, so the
    // second "To" stands beside the first instead of replacing it.
    EXPECT_EQ(Generate(), QStringList({"X-First", "Subject", "Message-ID", "From", "To", "Date",
                                       "X-Mailer", "To"}));
    EXPECT_EQ(FMsg.LastGeneratedHeaders()[1], "Subject: Generated");
    EXPECT_EQ(Header("Message-ID"), FMsg.MsgId()) << "the raw id is replaced in place";
}

// An id among the extra lines is the message's one id; "In-Reply-To" comes only from InReplyTo.
TEST_F(CvMessageHeader, InReplyToOnlyFromItsOwnPropertyAndAnExtraMessageIdIsTheOnlyOne)
{
    FMsg.ExtraHeaders().SetValue("Message-ID", "<orig@example.com>");
    EXPECT_EQ(Generate(), QStringList({"Date", "Message-ID"}));
    EXPECT_EQ(Header("Message-ID"), "<orig@example.com>");
    FMsg.ExtraHeaders().Clear();
    EXPECT_EQ(Generate(), QStringList({"Date", "Message-ID"}));
    // With the extra lines cleared, the message must go back to an id of its own and not hold on
    // to the borrowed one.
    EXPECT_NE(Header("Message-ID"), "<orig@example.com>");
    FMsg.SetInReplyTo("x@example.com");
    EXPECT_EQ(Generate(), QStringList({"Date", "Message-ID", "In-Reply-To"}));
    // The angle brackets are added when the line is written; the property was set without them.
    EXPECT_EQ(Header("In-Reply-To"), "<x@example.com>");
}

TEST_F(CvMessageHeader, TransferEncodingsAreRepaired)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "s", {"x"}, {FFileA});
    // A multipart message may not itself be base64, so the setting is cleared. Among the parts, an
    // unknown encoding becomes base64 and a known one such as 8bit is kept.
    FMsg.SetContentTransferEncoding("base64");
    auto& odd = FMsg.MessageParts().AddPart<TCvText>(QStringList{"t"});
    odd.SetContentTransfer("x-weird");
    // The reference to the earlier part is used again below, so adding a part must not move those
    // already in the list.
    auto& fine = FMsg.MessageParts().AddPart<TCvText>(QStringList{"t"});
    fine.SetContentTransfer("8bit");
    Generate();
    EXPECT_TRUE(FMsg.ContentTransferEncoding().isEmpty());
    EXPECT_EQ(odd.ContentTransfer(), "base64");
    EXPECT_EQ(fine.ContentTransfer(), "8bit");
    EXPECT_TRUE(FMsg.MessageParts().Items(0).ContentTransfer().isEmpty()); // left to the writer
}

TEST_F(CvMessageHeader, NewsgroupsAsCommaText)
{
    FMsg.SetNewsGroups({"comp.lang", "with space", "q\"uote"});
    Generate();
    // A blank or a quote in a name forces quotes around it, and an inner quote is doubled.
    EXPECT_EQ(Header("Newsgroups"), "comp.lang,\"with space\",\"q\"\"uote\"");
    FMsg.SetNewsGroups({""});
    Generate();
    // A list with one empty name is written as a pair of quotes, which keeps it apart from an
    // empty list.
    EXPECT_EQ(Header("Newsgroups"), "\"\"");
}

TEST_F(CvMessageHeader, PlainTextContentLines)
{
    FMsg.SetContentType("text/plain");
    FMsg.SetCharSet("");
    FMsg.SetContentTransferEncoding("8bit");
    EXPECT_EQ(Generate(),
              QStringList({"Content-Type", "Content-Transfer-Encoding", "Date", "Message-ID"}));
    // An empty character set falls back to us-ascii for text/plain. Here the message's own
    // transfer encoding is kept, as there are no parts to carry it.
    EXPECT_EQ(Header("Content-Type"), "text/plain; charset=us-ascii");
}

TEST_F(CvMessageHeader, LongEncodedSubjectBeginsOnTheFirstLineAndIsFoldedBetweenWords)
{
    // Each of the 30 words takes five UTF-8 bytes, plus a blank between words: 179 bytes, far too
    // many for one encoded-word on a line.
    FMsg.SetSubject(U(u"\u00e9t\u00e9 ").repeated(30).trimmed());
    Generate();
    const TCvHeaderList& h = FMsg.LastGeneratedHeaders();
    ASSERT_GT(h.Count(), 2);
    // The first encoded-word is cut to fit after the name (RFC 2047, 2: lines up to 76).
    EXPECT_TRUE(h[0].startsWith("Subject: =?UTF-8?B?")) << h[0].toStdString();
    EXPECT_LE(h[0].size(), 76);
    // The last two lines are Date and Message-ID, so the loop stops before them and checks just
    // the subject's continuation lines.
    for (int i = 1; i < h.Count() - 2; ++i) {
        EXPECT_TRUE(h[i].startsWith(" =?UTF-8?B?")) << h[i].toStdString();
        EXPECT_LE(h[i].size(), 76);
    }
}

} // namespace
