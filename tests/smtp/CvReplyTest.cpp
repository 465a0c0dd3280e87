/*
 * Turns SMTP reply lines into a numeric code, text lines and an optional enhanced code, and checks
 * the way back to wire lines and to typed exceptions. A table drives the parser with a fresh reply
 * for each row. The later tests reuse one object on purpose, because a second parse or a setter
 * has to replace what the earlier call stored. The plain RFC reply runs beside the SMTP one, since
 * it splits a line differently and raises its own error type.
 */
#include "smtp/CvReplySMTP.h"

#include "tests/support/CvErrorCapture.h"

#include <gtest/gtest.h>

namespace {

// One parser input with the values expected from it. Why names the row in a failure trace and
// takes no part in the comparison.
struct TParseCase {
    const char* Why;
    QStringList Lines;
    int Code;
    QStringList Text;
    QString Enhanced; // empty: not available
};

// Rows taken from the reply rules: the multi-line greeting, enhanced codes and the texts that
// only look like one.
const TParseCase ParseCases[] = {
    {"multi-line greeting",
     {"220-mail.example.org ESMTP", "220 ready"},
     220,
     {"mail.example.org ESMTP", "ready"},
     ""},
    {"enhanced code taken off the text",
     {"550 5.1.1 Recipient address rejected"},
     550,
     {"Recipient address rejected"},
     "5.1.1"},
    {"4.5 has no details part", {"250 4.5 done"}, 250, {"4.5 done"}, ""},
    {"'0.' is not a whole number", {"250 2.0.0."}, 250, {"2.0.0."}, ""},
    {"a bare code gives one empty line", {"250"}, 250, {""}, ""},
    {"'250-' continues with an empty line", {"250-", "250 b"}, 250, {"", "b"}, ""},
    {"capabilities keep their text",
     {"250-mail.example.org", "250-PIPELINING", "250 SIZE 10"},
     250,
     {"mail.example.org", "PIPELINING", "SIZE 10"},
     ""},
    {"later enhanced code overrides",
     {"250-2.1.0 first", "250 2.1.5 second"},
     250,
     {"first", "second"},
     "2.1.5"},
    {"a blank rest clears the enhanced code", {"250-2.1.0 first", "250"}, 250, {"first", ""}, ""},
    {"codes of later lines are not compared", {"250-a", "354 b"}, 250, {"a", "b"}, ""},
};

TEST(CvReplySMTP, ParsesTheReplyTable)
{
    for (const TParseCase& c : ParseCases) {
        SCOPED_TRACE(c.Why);
        // A new object for each row keeps state from an earlier row out of the result.
        TCvReplySMTP reply;
        reply.SetFormattedReply(c.Lines);
        EXPECT_EQ(reply.NumericCode(), c.Code);
        EXPECT_EQ(reply.Text(), c.Text);
        // An empty Enhanced demands both that no code is available and that its string is empty,
        // so a leftover string behind a false flag would also fail.
        EXPECT_EQ(reply.EnhancedCode().Available(), !QString(c.Enhanced).isEmpty());
        EXPECT_EQ(reply.EnhancedCode().ReplyAsStr(), QString(c.Enhanced));
    }
}

TEST(CvReplySMTP, InvalidFirstLineRaisesAndLeavesTheReplyCleared)
{
    // Each pair holds a line and the part quoted in the error, which is everything before the
    // first space. For "250x y" that is "250x", not the first three characters. "099" shows that
    // three digits alone do not make a valid code.
    const std::pair<const char*, const char*> cases[] = {
        {"ok", "ok"}, {"2500 x", "2500"}, {"250x y", "250x"}, {"099 low", "099"}};
    for (const auto& [line, placeholder] : cases) {
        SCOPED_TRACE(line);
        TCvReplySMTP reply;
        // A valid reply is stored first, so the empty code and text below prove that the failed
        // parse cleared the object and did not merely leave a new one untouched.
        reply.SetReply(250, QStringLiteral("before"));
        EXPECT_TRUE(ThrowsWithMessage<ECvException>(
            [&] { reply.SetFormattedReply({QString::fromLatin1(line)}); },
            QStringLiteral("Reply Code is not valid: ") + QLatin1String(placeholder)));
        EXPECT_TRUE(reply.Code().isEmpty());
        EXPECT_TRUE(reply.Text().isEmpty());
    }
}

TEST(CvReplySMTP, EarlierEnhancedCodeDoesNotLeakIntoTheNextReply)
{
    TCvReplySMTP reply;
    reply.SetFormattedReply({QStringLiteral("250 2.1.0 ok")});
    ASSERT_TRUE(reply.EnhancedCode().Available());
    // The same object parses a line without an enhanced code. The 2.1.0 from the line before would
    // survive here if the parser set the enhanced code only when it found one.
    reply.SetFormattedReply({QStringLiteral("250 ok")});
    EXPECT_FALSE(reply.EnhancedCode().Available());
}

TEST(CvReplyRFC, EndMarkerAndRfcParsing)
{
    TCvReplyRFC reply;
    // Only a hyphen in fourth place keeps a reply open. A bare code ends it, and so does text
    // without any code.
    EXPECT_TRUE(reply.IsEndMarker(QStringLiteral("ok")));
    EXPECT_TRUE(reply.IsEndMarker(QStringLiteral("250")));
    EXPECT_TRUE(reply.IsEndMarker(QStringLiteral("250 x")));
    EXPECT_FALSE(reply.IsEndMarker(QStringLiteral("250-")));
    EXPECT_FALSE(reply.IsEndMarker(QStringLiteral("250-x")));

    // The RFC flavour takes the first three characters and skips the separator, whatever it is.
    reply.SetFormattedReply({QStringLiteral("250+2.1.0 rest")});
    EXPECT_EQ(reply.NumericCode(), 250);
    // The "+" is dropped as the separator, and 2.1.0 stays in the text because this reply type
    // does not take enhanced codes off.
    EXPECT_EQ(reply.Text(), QStringList{QStringLiteral("2.1.0 rest")});
}

TEST(CvReply, CodeSetterRules)
{
    TCvReplyRFC reply;
    // CRLF, a lone LF and a lone CR each end a line, and the final CR adds no empty fourth entry.
    reply.SetReply(250, QStringLiteral("a\r\nb\nc\r"));
    EXPECT_EQ(reply.Text(), (QStringList{"a", "b", "c"}));
    reply.SetCode(QStringLiteral("250"));
    EXPECT_EQ(reply.Text().size(), 3) << "the same code keeps the text";
    reply.SetNumericCode(251);
    EXPECT_TRUE(reply.Text().isEmpty()) << "another code empties the text";
    // A rejected code must not disturb the stored one, so 251 is still there afterwards.
    EXPECT_THROW(reply.SetCode(QStringLiteral("99")), ECvException);
    EXPECT_EQ(reply.NumericCode(), 251);
    // A blank string is the accepted way to remove the code. It reads back as 0 and the reply then
    // counts as absent.
    reply.SetCode(QStringLiteral(" "));
    EXPECT_EQ(reply.NumericCode(), 0);
    EXPECT_FALSE(reply.ReplyExists());
}

TEST(CvReply, FormattedReplyBuildsTheWireForm)
{
    TCvReplySMTP reply;
    // The enhanced code is repeated on each line, while the hyphen marks the lines before the
    // last: "250-2.1.0 first", then "250 2.1.0 last".
    reply.SetEnhReply(250, QStringLiteral("2.1.0"), QStringLiteral("first\nlast"));
    EXPECT_EQ(reply.FormattedReply(), (QStringList{"250-2.1.0 first", "250 2.1.0 last"}));
    // Without text the reply is still one line, and no space trails the enhanced code.
    reply.SetText({});
    EXPECT_EQ(reply.FormattedReply(), QStringList{"250 2.1.0"});

    TCvReplyRFC rfc;
    rfc.SetCode(QStringLiteral("221"));
    EXPECT_EQ(rfc.FormattedReply(), QStringList{"221"});
    rfc.SetText({"a", "b"});
    EXPECT_EQ(rfc.FormattedReply(), (QStringList{"221-a", "221 b"}));
    // With no code there is nothing to prefix, so the text lines go out as they are.
    rfc.SetCode(QString());
    rfc.SetText({"raw"});
    EXPECT_EQ(rfc.FormattedReply(), QStringList{"raw"});
}

TEST(CvReplySMTP, RaisesItsReplyAsTypedError)
{
    TCvReplySMTP reply;
    reply.SetFormattedReply({QStringLiteral("550 5.1.1 Recipient address rejected")});
    const auto e = CaptureError<ECvSMTPReplyError>([&] { reply.RaiseReplyError(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 550);
    EXPECT_EQ(e->EnhancedCode().ReplyAsStr(), QStringLiteral("5.1.1"));
    // The message is built from the text with a CRLF after the line; the numeric and enhanced
    // codes travel in their own members.
    EXPECT_EQ(e->Message(), QStringLiteral("Recipient address rejected\r\n"));

    // A bare code yields one empty text line, so the message is only the CRLF. Reusing the object
    // also shows that 5.1.1 from the first reply does not reach this error.
    reply.SetFormattedReply({QStringLiteral("554")});
    const auto bare = CaptureError<ECvSMTPReplyError>([&] { reply.RaiseReplyError(); });
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->Message(), QStringLiteral("\r\n"));
    EXPECT_FALSE(bare->EnhancedCode().Available());

    // A class part that only begins with a valid digit is stored as class 0; raising such a
    // reply must still give the reply error, with the same enhanced code.
    reply.SetFormattedReply({QStringLiteral("550 5x.1.1 odd")});
    ASSERT_EQ(reply.EnhancedCode().ReplyAsStr(), QStringLiteral("0.1.1"));
    const auto odd = CaptureError<ECvSMTPReplyError>([&] { reply.RaiseReplyError(); });
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->ErrorCode(), 550);
    EXPECT_EQ(odd->EnhancedCode().ReplyAsStr(), QStringLiteral("0.1.1"));

    TCvReplyRFC rfc;
    rfc.SetReply(421, QStringLiteral("bye"));
    // Callers that catch by type depend on this: the RFC reply raises ECvReplyRFCError where the
    // SMTP reply raises ECvSMTPReplyError.
    EXPECT_THROW(rfc.RaiseReplyError(), ECvReplyRFCError);
}

// A class part that only begins with a valid digit passes the text check but is stored as 0;
// raising such a reply must still give the reply's own error, with the code as stored.
TEST(CvReplySMTP, RaisesItsErrorForAClassThatIsNotANumber)
{
    TCvReplySMTP reply;
    reply.SetFormattedReply({QStringLiteral("550 5x.1.1 Recipient address rejected")});
    ASSERT_TRUE(reply.EnhancedCode().Available());
    EXPECT_EQ(reply.EnhancedCode().StatusClass(), 0u);
    const auto e = CaptureError<ECvSMTPReplyError>([&] { reply.RaiseReplyError(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 550);
    // Comparing with the reply's own string ties the error to whatever the reply stored, so no
    // second conversion may alter the code on its way into the exception.
    EXPECT_EQ(e->EnhancedCode().ReplyAsStr(), reply.EnhancedCode().ReplyAsStr());
    EXPECT_EQ(e->Message(), QStringLiteral("Recipient address rejected\r\n"));
}

TEST(CvSMTPEnhancedCode, TextAndClassRules)
{
    // Blank text passes the check, and so does a code followed by more words. Class 3 is refused,
    // as is a code with an empty class, subject or details part.
    EXPECT_TRUE(IsEnhancedCodeText(QStringLiteral("  ")));
    EXPECT_TRUE(IsEnhancedCodeText(QStringLiteral("4.7.0 later")));
    EXPECT_FALSE(IsEnhancedCodeText(QStringLiteral("3.1.0")));
    EXPECT_FALSE(IsEnhancedCodeText(QStringLiteral(".1.0")));
    EXPECT_FALSE(IsEnhancedCodeText(QStringLiteral("2..0")));
    EXPECT_FALSE(IsEnhancedCodeText(QStringLiteral("2.1.")));

    TCvSMTPEnhancedCode code;
    EXPECT_THROW(code.SetReplyAsStr(QStringLiteral("x.1.0")), ECvSMTPReplyInvalidReplyString);
    // Subject and details keep at most three digits each, so 1234 becomes 123 and 56789 becomes
    // 567.
    code.SetReplyAsStr(QStringLiteral("2.1234.56789"));
    EXPECT_EQ(code.ReplyAsStr(), QStringLiteral("2.123.567"));
    // The refused class leaves the stored class at 2.
    EXPECT_THROW(code.SetStatusClass(3), ECvSMTPReplyInvalidClass);
    EXPECT_EQ(code.StatusClass(), 2u);
    code.SetReplyAsStr(QString());
    EXPECT_FALSE(code.Available());
    EXPECT_EQ(code.ReplyAsStr(), QString());
    // The 7 set while no code is available does not show up later: switching availability on gives
    // 2.0.0.
    code.SetSubject(7);
    code.SetAvailable(true);
    EXPECT_EQ(code.ReplyAsStr(), QStringLiteral("2.0.0"));
}

} // namespace
