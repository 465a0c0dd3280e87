/*
 * Tests the helpers for protocol headers: date texts, UTC offsets, parameters, quoting and message
 * ids. The date and offset tests depend on the process time zone, so a guard object sets the TZ
 * variable and puts the old value back when it goes out of scope. The parameter tests read values
 * with HeaderParamValue, rewrite them with ReplaceHeaderParam, and check that what one writes the
 * other reads back. The quoting type passed in decides which characters need quotes, so the same
 * header can give different results under two types.
 */
#include "coders/CvGlobalProtocols.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Sets the process time zone for one test and restores the previous one afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* ATz)
    {
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // after setenv.
        if (const char* old = std::getenv("TZ"))
            FOld = old, FHadOld = true;
        setenv("TZ", ATz, 1);
        // Makes the C library read TZ again; changing the variable alone need not affect
        // conversions already set up.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // An unset TZ is not the same as an empty one, so it is removed again rather than set to
        // "".
        if (FHadOld)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string FOld;
    bool FHadOld = false;
};

// A local time without a zone of its own: the tests expect 13:04:05 in each zone, and only the
// offset after it changes.
const QDateTime CJan5 = QDateTime(QDate(2014, 1, 5), QTime(13, 4, 5));

TEST(CvGlobalProtocols, DateTextUsesFixedNamesAndCurrentOffset)
{
    // In TZ strings the sign is reversed: it says what to add to local time to reach UTC. "CET-1"
    // is therefore one hour east, +0100, and "NST3:30" is west, -0330.
    struct Case {
        const char* Tz;
        QDateTime When;
        bool UseGMT;
        const char* Expected;
    } cases[] = {
        // One hour east in standard time: the documented example.
        {"CET-1", CJan5, false, "Sun, 5 Jan 2014 13:04:05 +0100"},
        // Hour keeps its zero, day does not.
        {"CET-1", QDateTime(QDate(2021, 3, 9), QTime(9, 5, 0)), false,
         "Tue, 9 Mar 2021 09:05:00 +0100"},
        {"UTC0", CJan5, false, "Sun, 5 Jan 2014 13:04:05 +0000"},
        {"UTC0", CJan5, true, "Sun, 5 Jan 2014 13:04:05 GMT"},
        {"EST5", QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59)), false,
         "Sun, 31 Dec 2000 23:59:59 -0500"},
        {"NST3:30", QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0)), false,
         "Thu, 29 Feb 2024 00:00:00 -0330"},
        // Daylight time in force all year: the offset of now, not of the (winter) date.
        {"CET-1CEST,0/0,J365/25", CJan5, false, "Sun, 5 Jan 2014 13:04:05 +0200"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so the previous zone is restored before the next one is set.
        ScopedTimeZone tz(c.Tz);
        EXPECT_EQ(DateTimeToInternetText(c.When, c.UseGMT), QString::fromLatin1(c.Expected))
            << c.Tz;
    }
}

TEST(CvGlobalProtocols, DateTextConvertsOtherTimeSpecsToLocal)
{
    ScopedTimeZone tz("CET-1");
    // 12:04:05 UTC is 13:04:05 one hour east, so the time itself is converted and not just
    // labelled with the offset.
    const QDateTime utc(QDate(2014, 1, 5), QTime(12, 4, 5), Qt::UTC);
    EXPECT_EQ(DateTimeToInternetText(utc), QStringLiteral("Sun, 5 Jan 2014 13:04:05 +0100"));
}

TEST(CvGlobalProtocols, UtcOffsetText)
{
    // The argument is minutes east of UTC. -210 is 3 hours 30 minutes west and reads "-0330", with
    // the sign in front of the whole. The flag only changes a zero offset into "GMT"; 345 stays
    // "+0545".
    EXPECT_EQ(UtcOffsetText(60, false), QStringLiteral("+0100"));
    EXPECT_EQ(UtcOffsetText(-300, true), QStringLiteral("-0500"));
    EXPECT_EQ(UtcOffsetText(-210, false), QStringLiteral("-0330"));
    EXPECT_EQ(UtcOffsetText(0, false), QStringLiteral("+0000"));
    EXPECT_EQ(UtcOffsetText(0, true), QStringLiteral("GMT"));
    EXPECT_EQ(UtcOffsetText(345, true), QStringLiteral("+0545"));
}

TEST(CvGlobalProtocols, LocalUtcOffsetFollowsTimeZone)
{
    {
        ScopedTimeZone tz("EST5");
        EXPECT_EQ(LocalUtcOffset(), -300);
    }
    ScopedTimeZone tz("IST-5:30");
    EXPECT_EQ(LocalUtcOffset(), 330);
}

TEST(CvGlobalProtocols, MainValueAndMediaType)
{
    EXPECT_EQ(HeaderMainValue("text/plain; charset=us-ascii"), QStringLiteral("text/plain"));
    EXPECT_EQ(HeaderMainValue(" \ttext/html \r\n"), QStringLiteral("text/html"));
    EXPECT_EQ(HeaderMainValue("; charset=x"), QString());

    // Without a slash the second argument is compared with the main type only, and the header must
    // have a slash after it: "textual/x" and a bare "text" both fail. With a slash the whole type
    // must match. Case, outer blanks and parameters do not count.
    EXPECT_TRUE(IsMediaType("text/plain", "text"));
    EXPECT_TRUE(IsMediaType("TEXT/html; charset=utf-8", "text"));
    EXPECT_FALSE(IsMediaType("textual/x", "text"));
    EXPECT_FALSE(IsMediaType("text", "text"));
    EXPECT_TRUE(IsMediaType(" Text/Plain ;x=y", "text/plain"));
    EXPECT_FALSE(IsMediaType("text/plain2", "text/plain"));
    EXPECT_FALSE(IsMediaType("text/html", "text/plain"));
}

TEST(CvGlobalProtocols, ParamValueFollowsSplittingRules)
{
    // Names are compared without regard to case, and the first of two equal names wins. For "a/b;
    // p=x y=2" the blank ends the value "x", and reading goes on with the name "y", so both are
    // found.
    struct Case {
        const char* Value;
        const char* Name;
        TCvHeaderQuotingType Quote;
        const char* Expected;
    } cases[] = {
        {"text/plain; CHARSET=\"utf-8\"", "charset", QuoteMIME, "utf-8"},
        {"text/plain;charset=utf-8;format=flowed", "format", QuoteMIME, "flowed"},
        {"text/plain", "charset", QuoteMIME, ""},
        {"text/plain; name=\"a \\\"b\\\" c\\\\\"; x=1", "name", QuoteMIME, "a \"b\" c\\"},
        {"text/plain; name=\"a \\\"b\\\" c\\\\\"; x=1", "x", QuoteMIME, "1"},
        // Text after the closing quote up to the next ";" is dropped.
        {"a/b; p=\"v\"junk; q=2", "q", QuoteMIME, "2"},
        // Unterminated quote: empty value, and nothing after it is read.
        {"a/b; p=\"open; q=2", "p", QuoteMIME, ""},
        {"a/b; p=\"open; q=2", "q", QuoteMIME, ""},
        // "=" ends an unquoted MIME value but not a plain one.
        {"multipart/mixed; boundary=ab=cd", "boundary", QuoteMIME, "ab"},
        {"multipart/mixed; boundary=ab=cd", "boundary", QuotePlain, "ab=cd"},
        // A separator other than ";" stays in front of the next name.
        {"a/b; p=x y=2", "p", QuoteMIME, "x"},
        {"a/b; p=x y=2", "y", QuoteMIME, "2"},
        // A name without "=" swallows the rest; an empty value is dropped.
        {"a/b; p=; q=3", "p", QuoteMIME, ""},
        {"a/b; p=; q=3", "q", QuoteMIME, "3"},
        {"a/b; novalue", "novalue", QuoteMIME, ""},
        {"a/b; p = 1", "p", QuoteMIME, "1"},
        {"a/b; p=1; p=2", "p", QuoteMIME, "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeaderParamValue(c.Value, c.Name, c.Quote), QString::fromLatin1(c.Expected))
            << c.Value << " / " << c.Name;
    }
}

TEST(CvGlobalProtocols, ReplaceRewritesAllParamsCanonically)
{
    // Receives the value the parameter had before the call.
    QString old;
    EXPECT_EQ(ReplaceHeaderParam("multipart/mixed", "boundary", "=_a=b", old, QuoteMIME),
              QStringLiteral("multipart/mixed; boundary=\"=_a=b\""));
    EXPECT_EQ(old, QString());
    EXPECT_EQ(ReplaceHeaderParam("multipart/mixed", "boundary", "=_a=b", old, QuotePlain),
              QStringLiteral("multipart/mixed; boundary==_a=b"));

    // Replacement keeps the position; untouched values are re-quoted.
    EXPECT_EQ(ReplaceHeaderParam("text/plain;charset=x;name=\"a b\"", "CHARSET", " utf-8 ", old,
                                 QuoteMIME),
              QStringLiteral("text/plain; CHARSET=utf-8; name=\"a b\""));
    EXPECT_EQ(old, QStringLiteral("x"));

    // A blank new value removes the parameter, while its old value is still reported.
    EXPECT_EQ(
        ReplaceHeaderParam("text/plain; charset=x; format=flowed", "charset", " ", old, QuoteMIME),
        QStringLiteral("text/plain; format=flowed"));
    EXPECT_EQ(old, QStringLiteral("x"));

    // With no main value in front of the first ";" the result is empty, whatever parameters
    // follow.
    EXPECT_EQ(ReplaceHeaderParam(" ; charset=x", "charset", "y", old, QuoteMIME), QString());
    EXPECT_EQ(old, QStringLiteral("x"));

    EXPECT_EQ(RemoveHeaderParam("text/plain; charset=\"x\"", "charset", old, QuoteMIME),
              QStringLiteral("text/plain"));
    EXPECT_EQ(old, QStringLiteral("x"));
}

// The types differ in what forces quotes: a full stop does for RFC822 but not for MIME, and "{"
// does for HTTP but not for MIME. Inside the quotes a backslash and a quote get a backslash, so
// a\b"c becomes "a\\b\"c". A CR gets one for MIME but not for HTTP. An empty value stays empty,
// without quotes.
TEST(CvGlobalProtocols, QuoteHeaderParam)
{
    EXPECT_EQ(QuoteHeaderParam("", QuoteMIME), QString());
    EXPECT_EQ(QuoteHeaderParam("utf-8", QuoteMIME), QStringLiteral("utf-8"));
    EXPECT_EQ(QuoteHeaderParam("a b", QuotePlain), QStringLiteral("\"a b\""));
    EXPECT_EQ(QuoteHeaderParam("a.b", QuoteRFC822), QStringLiteral("\"a.b\""));
    EXPECT_EQ(QuoteHeaderParam("a.b", QuoteMIME), QStringLiteral("a.b"));
    EXPECT_EQ(QuoteHeaderParam("a{b", QuoteMIME), QStringLiteral("a{b"));
    EXPECT_EQ(QuoteHeaderParam("a{b", QuoteHTTP), QStringLiteral("\"a{b\""));
    EXPECT_EQ(QuoteHeaderParam("a\\b\"c", QuotePlain), QStringLiteral("\"a\\\\b\\\"c\""));
    EXPECT_EQ(QuoteHeaderParam("a\rb", QuoteMIME), QStringLiteral("\"a\\\rb\""));
    EXPECT_EQ(QuoteHeaderParam("a\rb", QuoteHTTP), QStringLiteral("\"a\rb\""));
    EXPECT_EQ(QuoteHeaderParam(QStringLiteral("a\x7f"), QuotePlain), QStringLiteral("\"a\x7f\""));
}

TEST(CvGlobalProtocols, QuotedValuesReadBackUnchanged)
{
    const QString values[] = {"a b", "x\"y", "back\\slash", "=?q?=", "semi;colon", "t\tab"};
    for (TCvHeaderQuotingType q : {QuotePlain, QuoteRFC822, QuoteMIME, QuoteHTTP}) {
        for (const QString& v : values) {
            QString old;
            const QString header = ReplaceHeaderParam("x/y", "p", v, old, q);
            // Reading must use the type the value was written with. A plain value may hold a bare
            // "=", where the MIME rules would end it. The blanks are all inside the values, as
            // outer ones are trimmed on writing.
            EXPECT_EQ(HeaderParamValue(header, "p", q), v) << header.toStdString();
        }
    }
}

// Adds only the bracket that is absent, so a complete id is unchanged. An empty id stays empty and
// does not become "<>".
TEST(CvGlobalProtocols, BracketMessageId)
{
    EXPECT_EQ(BracketMessageId(""), QString());
    EXPECT_EQ(BracketMessageId("<1234.5678@x>"), QStringLiteral("<1234.5678@x>"));
    EXPECT_EQ(BracketMessageId("1234.5678"), QStringLiteral("<1234.5678>"));
    EXPECT_EQ(BracketMessageId("<1234"), QStringLiteral("<1234>"));
    EXPECT_EQ(BracketMessageId("1234>"), QStringLiteral("<1234>"));
}

TEST(CvGlobalProtocols, LocalComputerNameIsTheHostName)
{
    // Filled with zeros and passed one byte short, so the name ends in a zero even if gethostname
    // cuts it off without adding one.
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
    EXPECT_EQ(LocalComputerName(), QString::fromUtf8(name));
}

TEST(CvGlobalProtocols, LongHostileParamTextIsReadInOnePass)
{
    // Many tiny parameters and a long unterminated quote must neither crash nor stall.
    QString value = QStringLiteral("a/b");
    for (int i = 0; i < 50000; ++i)
        value += QStringLiteral(";x=1");
    // The backslashes form 50000 escape pairs, and then the text ends without a closing quote, so
    // "q" has no value. To find that out the reader must first pass all 50000 parameters in front.
    value += QStringLiteral("; q=\"") + QString(100000, u'\\');
    EXPECT_EQ(HeaderParamValue(value, "x", QuoteMIME), QStringLiteral("1"));
    EXPECT_EQ(HeaderParamValue(value, "q", QuoteMIME), QString());
}

} // namespace
