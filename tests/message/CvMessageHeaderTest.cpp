// Header generation: the form of the message and the header lines in their fixed order.

#include "MessageTestSupport.h"

#include "coders/CvCharsetTable.h"
#include "coders/CvGlobalProtocols.h"
#include "message/CvText.h"

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

class CvMessageHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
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

    QTemporaryDir FDir;
    QString FFileA;
    QString FFileB;
    TCvMessage FMsg;
};

TEST_F(CvMessageHeader, MailerMessageWithoutAttachments)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"body"});
    EXPECT_EQ(Generate(), QStringList({"From", "Subject", "To", "Date"}));
    EXPECT_EQ(FMsg.Encoding(), mePlainText);
    EXPECT_EQ(Header("From"), "\"a@example.com\" <a@example.com>");
    EXPECT_EQ(FMsg.From().Name(), "a@example.com");
    EXPECT_EQ(Header("To"), "b@example.com");
}

TEST_F(CvMessageHeader, MailerMessageWithBodyAndAttachments)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"body"}, {FFileA, FFileB});
    EXPECT_EQ(Generate(),
              QStringList({"From", "Subject", "To", "Content-Type", "MIME-Version", "Date"}));
    EXPECT_EQ(FMsg.Encoding(), meMIME);
    EXPECT_EQ(FMsg.AttachmentEncoding(), "MIME");
    EXPECT_EQ(FMsg.ContentType(), "multipart/mixed");
    EXPECT_TRUE(FMsg.CharSet().isEmpty());
    EXPECT_FALSE(FMsg.IsMsgSinglePartMime());
    const QString boundary = FMsg.MIMEBoundary().Boundary();
    EXPECT_EQ(Header("Content-Type"), "multipart/mixed; boundary=\"" + boundary + "\"");
    EXPECT_EQ(Header("MIME-Version"), "1.0");
}

TEST_F(CvMessageHeader, SinglePartMimeLeavesTheContentLinesToThePart)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"  ", ""}, {FFileA});
    EXPECT_EQ(Generate(), QStringList({"From", "Subject", "To", "MIME-Version", "Date"}));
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
    EXPECT_EQ(Header("Subject"), "=?UTF-8?B?R3LDvMOfZQ==?=");
}

TEST_F(CvMessageHeader, InitializeIsoFollowsTheSystemLanguageAndTheEvent)
{
    QChar letter;
    QString charSet;
    FMsg.InitializeISO(letter, charSet);
    const int row = CharsetRowForLocale(QLocale::system());
    EXPECT_EQ(letter, u'B');
    EXPECT_EQ(charSet, row == csrUnicode11 ? QStringLiteral("UTF-8") : CharsetName(row));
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
    EXPECT_EQ(Generate(),
              QStringList({"Subject", "To", "Cc", "Sender", "Reply-To",
                           "Disposition-Notification-To", "Return-Receipt-To", "Date"}));
    EXPECT_EQ(Header("Sender"), "sender@example.com");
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
    EXPECT_EQ(Generate(),
              QStringList({"X-First", "Subject", "From", "To", "Date", "X-Mailer", "To"}));
    EXPECT_EQ(FMsg.LastGeneratedHeaders()[1], "Subject: Generated");
}

TEST_F(CvMessageHeader, InReplyToFromAnExtraMessageId)
{
    FMsg.ExtraHeaders().SetValue("Message-ID", "<orig@example.com>");
    EXPECT_EQ(Generate(), QStringList({"Date", "Message-ID", "In-Reply-To"}));
    EXPECT_EQ(Header("In-Reply-To"), "<orig@example.com>");
    FMsg.ExtraHeaders().Clear();
    EXPECT_EQ(Generate(), QStringList({"Date"}));
    FMsg.SetInReplyTo("x@example.com");
    EXPECT_EQ(Header("In-Reply-To"), QString());
    Generate();
    EXPECT_EQ(Header("In-Reply-To"), "<x@example.com>");
}

TEST_F(CvMessageHeader, TransferEncodingsAreRepaired)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "s", {"x"}, {FFileA});
    FMsg.SetContentTransferEncoding("base64");
    auto& odd = FMsg.MessageParts().AddPart<TCvText>(QStringList{"t"});
    odd.SetContentTransfer("x-weird");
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
    EXPECT_EQ(Header("Newsgroups"), "comp.lang,\"with space\",\"q\"\"uote\"");
    FMsg.SetNewsGroups({""});
    Generate();
    EXPECT_EQ(Header("Newsgroups"), "\"\"");
}

TEST_F(CvMessageHeader, PlainTextContentLines)
{
    FMsg.SetContentType("text/plain");
    FMsg.SetCharSet("");
    FMsg.SetContentTransferEncoding("8bit");
    EXPECT_EQ(Generate(), QStringList({"Content-Type", "Content-Transfer-Encoding", "Date"}));
    EXPECT_EQ(Header("Content-Type"), "text/plain; charset=us-ascii");
}

TEST_F(CvMessageHeader, LongEncodedSubjectIsFoldedBetweenWords)
{
    FMsg.SetSubject(U(u"\u00e9t\u00e9 ").repeated(30).trimmed());
    Generate();
    const TCvHeaderList& h = FMsg.LastGeneratedHeaders();
    ASSERT_GT(h.Count(), 2);
    // The first word does not fit after the name, so the name stands alone.
    EXPECT_EQ(h[0], "Subject:");
    for (int i = 1; i < h.Count() - 1; ++i) {
        EXPECT_TRUE(h[i].startsWith(" =?UTF-8?B?")) << h[i].toStdString();
        EXPECT_LE(h[i].size(), 76);
    }
}

} // namespace
