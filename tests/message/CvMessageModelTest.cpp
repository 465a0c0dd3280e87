// The message model: defaults, setter rules, parts and their header properties, the boundary
// stack and boundary generation.

#include "message/CvAttachmentFile.h"
#include "message/CvMIMEBoundaryStrings.h"
#include "message/CvMessage.h"
#include "message/CvMessageEncoderList.h"
#include "message/CvText.h"
#include "tests/support/CvErrorCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

// A fresh message leaves content type and charset empty instead of naming defaults. That differs
// from setting an empty content type, which yields text/plain with us-ascii.
TEST(CvMessage, NewMessageDefaults)
{
    TCvMessage msg;
    EXPECT_TRUE(msg.UseNowForDate());
    EXPECT_EQ(msg.Priority(), mpNormal);
    EXPECT_EQ(msg.Encoding(), meDefault);
    EXPECT_EQ(msg.AttachmentEncoding(), "MIME");
    EXPECT_TRUE(msg.ConvertPreamble());
    EXPECT_TRUE(msg.ContentType().isEmpty());
    EXPECT_TRUE(msg.CharSet().isEmpty());
    EXPECT_EQ(msg.MessageParts().Count(), 0);
}

TEST(CvMessage, MessageIdsGetAngleBracketsAndClearKeepsInReplyTo)
{
    TCvMessage msg;
    msg.SetInReplyTo("1234.5678@example.com");
    EXPECT_EQ(msg.InReplyTo(), "<1234.5678@example.com>");
    // An empty id stays empty and does not become "<>".
    msg.SetMsgId("");
    EXPECT_EQ(msg.MsgId(), "");
    // Only the missing bracket is added: "<abc" already opens, so just ">" is appended.
    msg.SetMsgId("<abc");
    EXPECT_EQ(msg.MsgId(), "<abc>");
    msg.SetSubject("s");
    msg.SetNoEncode(true);
    // Clear() empties the message id and the subject but keeps InReplyTo and NoEncode, so a reused
    // message carries both over until the caller resets them.
    msg.Clear();
    EXPECT_EQ(msg.InReplyTo(), "<1234.5678@example.com>");
    EXPECT_TRUE(msg.NoEncode());
    EXPECT_TRUE(msg.MsgId().isEmpty());
    EXPECT_TRUE(msg.Subject().isEmpty());
}

TEST(CvMessage, ContentTypeMovesItsCharsetIntoCharSet)
{
    TCvMessage msg;
    msg.SetContentType("text/plain; charset=\"utf-8\"");
    EXPECT_EQ(msg.ContentType(), "text/plain");
    EXPECT_EQ(msg.CharSet(), "utf-8");
    // A text type without a charset falls back to us-ascii; the utf-8 from the earlier call is not
    // kept.
    msg.SetContentType("text/plain");
    EXPECT_EQ(msg.CharSet(), "us-ascii");
    msg.SetCharSet("utf-8");
    // A multipart type brings no charset fallback, so the utf-8 set just before stays.
    msg.SetContentType("multipart/mixed");
    EXPECT_EQ(msg.ContentType(), "multipart/mixed");
    EXPECT_EQ(msg.CharSet(), "utf-8");
    msg.SetContentType("");
    EXPECT_EQ(msg.ContentType(), "text/plain");
    EXPECT_EQ(msg.CharSet(), "us-ascii");
}

TEST(CvMessage, EncodingSetsTheAttachmentEncodingAndUnknownStylesAreRefused)
{
    TCvMessage msg;
    msg.SetEncoding(mePlainText);
    EXPECT_EQ(msg.AttachmentEncoding(), "UUE");
    msg.SetEncoding(meMIME);
    EXPECT_EQ(msg.AttachmentEncoding(), "MIME");
    // The encoder lookup ignores case, so "qp" finds the encoder named "QP", while
    // AttachmentEncoding() keeps returning the spelling it was given.
    msg.SetAttachmentEncoding("qp");
    EXPECT_EQ(msg.MessageParts().MessageEncoderInfo()->Name(), "QP");
    EXPECT_TRUE(ThrowsWithMessage<ECvMessageEncoderNotFound>(
        [&] { msg.SetAttachmentEncoding("nope"); }, "Message encoder not found: nope"));
    // The refused style left the former value in place: the name is checked before it is stored.
    EXPECT_EQ(msg.AttachmentEncoding(), "qp");
    // Clear() resets the encoding without deriving the attachment encoding from it again, so
    // afterwards the two need not match as they do after SetEncoding().
    msg.Clear();
    EXPECT_EQ(msg.Encoding(), meDefault);
    EXPECT_EQ(msg.AttachmentEncoding(), "qp");
}

TEST(CvMessage, DateAndUseNowForDate)
{
    TCvMessage msg;
    // Turning the flag off has to leave a valid date, although none was set; turning it on again
    // below empties the date.
    msg.SetUseNowForDate(false);
    EXPECT_FALSE(msg.UseNowForDate());
    EXPECT_TRUE(msg.Date().isValid());
    const QDateTime fixed(QDate(2014, 1, 5), QTime(13, 4, 5));
    msg.SetDate(fixed);
    msg.SetUseNowForDate(false); // the value it has: nothing changes
    EXPECT_EQ(msg.Date(), fixed);
    msg.SetUseNowForDate(true);
    EXPECT_FALSE(msg.Date().isValid());
}

TEST(CvMessage, ReadingFromAddsAnItem)
{
    TCvMessage msg;
    EXPECT_EQ(msg.FromList().Count(), 0);
    // From() on an empty list creates the item it returns, so a mere read raises the count from 0
    // to 1. Code that must not change the message should ask FromList() instead.
    msg.From().SetAddress("a@example.com");
    EXPECT_EQ(msg.FromList().Count(), 1);
    TCvEMailAddressItem other("Bob <bob@example.com>");
    // SetFrom() overwrites the existing item; it does not append a second one.
    msg.SetFrom(other);
    EXPECT_EQ(msg.FromList().Count(), 1);
    EXPECT_EQ(msg.From().Name(), "Bob");
}

TEST(CvMessage, BodyQueries)
{
    TCvMessage msg;
    EXPECT_TRUE(msg.IsBodyEmpty());
    // Lines of blanks and tabs count as an empty body, however many there are.
    msg.SetBody({" \t", ""});
    EXPECT_TRUE(msg.IsBodyEmpty());
    EXPECT_FALSE(msg.IsBodyEncodingRequired());
    // A single character beyond ASCII is enough to make the body need encoding.
    msg.SetBody({"a\u00e9"});
    EXPECT_FALSE(msg.IsBodyEmpty());
    EXPECT_TRUE(msg.IsBodyEncodingRequired());
}

TEST(CvMessageParts, AttachmentFilesAndCounting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();

    TCvMessage msg;
    // The part takes its display name from the last path component and keeps the full path for
    // opening the file later. The content type stays empty at this stage.
    auto& first = msg.MessageParts().AddPart<TCvAttachmentFile>(path);
    EXPECT_EQ(first.FileName(), "report.pdf");
    EXPECT_EQ(first.StoredPathName(), path);
    EXPECT_TRUE(first.ContentType().isEmpty());
    // A path without a file is accepted here and still counts as an attachment.
    msg.MessageParts().AddPart<TCvAttachmentFile>(dir.filePath("missing.bin"));
    auto& text = msg.MessageParts().AddPart<TCvText>(QStringList{"hi"});
    // The content id makes this text part count as a related part as well. Three parts therefore
    // give the counts 2, 1 and 1, which add up to 4.
    text.SetContentID("<id@example.com>");
    msg.MessageParts().CountParts();
    EXPECT_EQ(msg.MessageParts().AttachmentCount(), 2);
    EXPECT_EQ(msg.MessageParts().TextPartCount(), 1);
    EXPECT_EQ(msg.MessageParts().RelatedPartCount(), 1);
    msg.MessageParts().Delete(1);
    EXPECT_EQ(msg.MessageParts().Count(), 2);
    // Index 2 was valid before Delete(1). With two parts left only 0 and 1 are, and anything
    // beyond throws.
    EXPECT_THROW(msg.MessageParts().Items(2), ECvPartIndexError);
    msg.Clear();
    EXPECT_EQ(msg.MessageParts().Count(), 0);
    EXPECT_TRUE(QFile::exists(path)); // a user's file is never deleted

    {
        // The inner scope makes the destructor run before the last check, because a part flagged
        // as temporary removes its file when it is destroyed.
        TCvAttachmentFile temp(path);
        temp.SetFileIsTempFile(true);
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(CvMessageParts, OpeningAMissingFileFailsOnlyThen)
{
    // The constructor only splits the path, so the name is available even though the directory
    // does not exist.
    TCvAttachmentFile part("/nonexistent/dir/file.bin");
    EXPECT_EQ(part.FileName(), "file.bin");
    EXPECT_THROW(part.OpenLoadStream(), ECvFileOpenError);
}

TEST(CvMessagePart, HeaderPropertiesLiveInTheHeaderLines)
{
    TCvText part;
    // Charset and name are taken out of the value and kept apart, while the parameter x=y, which
    // has no property of its own, stays in the header line.
    part.SetContentType("text/html; charset=\"iso-8859-1\"; name=\"page.html\"; x=y");
    EXPECT_EQ(part.CharSet(), "iso-8859-1");
    EXPECT_EQ(part.Name(), "page.html");
    EXPECT_EQ(part.Headers().Values("Content-Type"), "text/html; x=y");
    EXPECT_EQ(part.ContentType(), "text/html"); // text parts read the main value
    part.SetContentDisposition("attachment; filename=\"a b.txt\"");
    EXPECT_EQ(part.FileName(), "a b.txt");
    EXPECT_EQ(part.ContentDisposition(), "attachment");
    // The value is 104 characters long, too much for one header line, so storing it has to fold
    // it.
    part.SetContentDescription(QString(100, u'd') + " end");
    EXPECT_GT(part.Headers().Count(), 3);                              // stored folded...
    EXPECT_EQ(part.ContentDescription(), QString(100, u'd') + " end"); // ...read unfolded
    // An empty value removes the whole header line instead of leaving a name with nothing after
    // it.
    part.SetContentDescription("");
    EXPECT_EQ(part.Headers().IndexOfName("Content-Description"), -1);
    EXPECT_FALSE(part.IsBodyEncodingRequired());
    part.SetBody({"caf\u00e9"});
    EXPECT_TRUE(part.IsBodyEncodingRequired());
}

// Each entry pairs a boundary with the index of its parent part, and both getters read the newest
// entry. An empty stack answers parent -1, the same as an outermost entry pushed with -1, so only
// Count() tells them apart. Reading an empty stack is allowed, popping it throws.
TEST(CvMIMEBoundary, StackWithTopFirst)
{
    TCvMIMEBoundary stack;
    EXPECT_EQ(stack.Boundary(), QString());
    EXPECT_EQ(stack.ParentPart(), -1);
    stack.Push("outer", -1);
    stack.Push("inner", 3);
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.Boundary(), "inner");
    EXPECT_EQ(stack.ParentPart(), 3);
    stack.Pop();
    EXPECT_EQ(stack.Boundary(), "outer");
    stack.Clear();
    EXPECT_THROW(stack.Pop(), ECvBoundaryStackEmpty);
}

TEST(CvMIMEBoundaryStrings, BoundariesHaveTheFixedShape)
{
    // The pattern leaves the place of "=_" open; the length check fixes the total at 34, so 32
    // random characters surround the two fixed ones.
    static const QRegularExpression shape(QStringLiteral("^[0-9A-Za-z]*=_[0-9A-Za-z]*$"));
    QSet<int> positions;
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString boundary = TCvMIMEBoundaryStrings::GenerateBoundary();
        ASSERT_EQ(boundary.size(), 34);
        ASSERT_TRUE(shape.match(boundary).hasMatch()) << boundary.toStdString();
        positions.insert(int(boundary.indexOf(u"=_")));
        seen.insert(boundary);
    }
    EXPECT_EQ(seen.size(), 2000);
    // The pair can start at index 0 to 32, which makes 33 places. With an even draw, the chance
    // that 2000 boundaries miss a given place is (32/33)^2000, about 1 in 10^27, so a failure here
    // is not bad luck.
    EXPECT_EQ(positions.size(), 33); // "=" at every position 1..33
    QSet<QChar> alphabet;
    for (int i = 0; i < 20000; ++i)
        alphabet.insert(TCvMIMEBoundaryStrings::GenerateRandomChar());
    // Ten digits and twice 26 letters make 62. An even draw gives each about 320 hits in 20000, so
    // a missing character points to a wrong range.
    EXPECT_EQ(alphabet.size(), 62);
}

} // namespace
