// Header line list: lookup, setting in place, folding at 78 columns and unfolding.

#include "message/CvHeaderList.h"

#include <gtest/gtest.h>

namespace {

// Checks how a list of mail header lines stores, folds and reads back values. Most tests write
// through SetValue or Add, compare the physical lines, and several then read the unfolded value
// back, so folding and unfolding are held against each other. Words supplies predictable text:
// ACount words of ALength equal letters, running from a to z and starting again, so that expected
// line lengths can be worked out by hand.
QStringList Words(int ACount, int ALength)
{
    QStringList words;
    for (int i = 0; i < ACount; ++i)
        words += QString(ALength, QChar(u'a' + i % 26));
    return words;
}

TEST(CvHeaderList, TwentyNineWordsFoldIntoThreeLines)
{
    TCvHeaderList list;
    // The value has 29 * 6 + 28 = 202 characters. Nine words bring the first line to 9 + 54 + 8 =
    // 71, and a tenth would make 78. Eleven words with the leading blank give 77, and the last
    // nine give 63.
    list.SetValue("Subject", Words(29, 6).join(u' '));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].size(), 71);
    EXPECT_EQ(list[1].size(), 77);
    EXPECT_EQ(list[2].size(), 63);
    EXPECT_TRUE(list[0].endsWith(Words(9, 6).last()));  // after the ninth word
    EXPECT_TRUE(list[1].endsWith(Words(20, 6).last())); // after the twentieth
    EXPECT_TRUE(list[1].startsWith(u' ') && !list[1].startsWith(u"  "));
    EXPECT_TRUE(list[2].startsWith(u' ') && !list[2].startsWith(u"  "));
    EXPECT_EQ(list.Values("subject"), Words(29, 6).join(u' '));
}

// RFC 5322, 2.2.3: unfolding removes only the CR LF, so the blank after a break must not stay
// in front of the continuation line's own blank.
TEST(CvHeaderList, AFoldAfterACommaKeepsTheTextAsItWas)
{
    const QString value = QString(68, u'x') + QStringLiteral(" words, \"quotes\" end");
    TCvHeaderList list;
    list.SetValue("Subject", value);
    EXPECT_EQ(list.Lines(),
              QStringList({"Subject: " + QString(68, u'x'), " words, \"quotes\" end"}));
    // Up to and including the comma this is 9 + 62 + 7 = 78 characters, so the limit falls right
    // at the comma and its blank.
    list.SetValue("Subject", QString(62, u'x') + QStringLiteral(" words, \"quotes\" end"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FALSE(list[1].startsWith(u"  ")) << list[1].toStdString();
    EXPECT_EQ(list.Values("Subject"), QString(62, u'x') + QStringLiteral(" words, \"quotes\" end"));
}

TEST(CvHeaderList, ARunWithoutBreaksMovesToItsOwnLine)
{
    TCvHeaderList list;
    const QString run(120, u'x');
    list.SetValue("Subject", run);
    // The continuation line is 121 characters long: with no blank inside the run, it goes over the
    // limit rather than being cut.
    EXPECT_EQ(list.Lines(), QStringList({"Subject:", u' ' + run}));
}

TEST(CvHeaderList, ExistingFoldBreaksExactlyThere)
{
    TCvHeaderList list;
    list.SetValue("Subject", "=?UTF-8?B?w6k=?=\r\n =?UTF-8?B?w6k=?=");
    // Joined, the two encoded-words would need only 42 columns, so the break can come only from
    // the CR LF and blank in the value.
    EXPECT_EQ(list.Lines(), QStringList({"Subject: =?UTF-8?B?w6k=?=", " =?UTF-8?B?w6k=?="}));
}

TEST(CvHeaderList, ValuesCannotAddOrEndHeaderLines)
{
    TCvHeaderList list;
    list.SetValue("Subject", "Hi\r\nBcc: evil@example.com\rX\nY");
    // A line break with no blank after it is not a fold. Its CR and LF each turn into one blank,
    // which is why two stand before "Bcc".
    EXPECT_EQ(list.Lines(), QStringList({"Subject: Hi  Bcc: evil@example.com X Y"}));
    list.SetValue("Subject", "Hi\r\n \r\n\tthere\r\n ");
    // Continuation lines holding nothing but blanks are dropped, while a real one keeps its own
    // leading tab.
    EXPECT_EQ(list.Lines(), QStringList({"Subject: Hi", "\tthere"}));
    list.AddValue("To", "a@example.com\n\nbody");
    EXPECT_EQ(list[2], "To: a@example.com  body");
}

TEST(CvHeaderList, QuotedStringsAreNeverBroken)
{
    TCvHeaderList list;
    // Twelve words, eleven blanks and two quotes make 85 characters, so the name cannot fit on any
    // line within the limit.
    const QString name = u'"' + Words(12, 6).join(u' ') + u'"';
    list.SetValue("To", name + " <a@example.com>, b@example.com");
    // The scan reaches a break decision only after the closing quote; the breaks fall on the
    // blanks outside the quotes.
    EXPECT_EQ(list.Lines(), QStringList({"To:", u' ' + name, " <a@example.com>, b@example.com"}));
}

TEST(CvHeaderList, AnEscapedQuoteDoesNotEndAQuotedString)
{
    TCvHeaderList list;
    const QString file = "Report \"final," + Words(12, 6).join(u',') + ".pdf";
    const QString quoted = QuoteHeaderParam(file, QuoteMIME);
    list.SetValue("Content-Disposition", "attachment; filename=" + quoted + "; size=1024");
    // The commas after the escaped quote are inside the quoted name: a fold there would add a
    // blank to the name. The breaks fall on the blanks outside it.
    EXPECT_EQ(list.Lines(), QStringList({"Content-Disposition: attachment;",
                                         " filename=" + quoted + ';', " size=1024"}));
    // Reading the parameter back must undo both the folding and the escaping of the inner quote.
    EXPECT_EQ(list.Params("Content-Disposition", "filename"), file);
}

TEST(CvHeaderList, SetValueKeepsPlaceRemovesAndAppends)
{
    TCvHeaderList list;
    list.SetValue("Subject", QString()); // absent stays absent
    EXPECT_EQ(list.Count(), 0);
    list.Add("From: a@example.com");
    list.Add("subject: old");
    list.Add(" continued");
    list.Add("To: b@example.com");
    EXPECT_EQ(list.Values("SUBJECT"), "old continued");
    // Replacing covers the old continuation line too, and the name is rewritten in the caller's
    // spelling.
    list.SetValue("Subject", "new");
    EXPECT_EQ(list.Lines(),
              QStringList({"From: a@example.com", "Subject: new", "To: b@example.com"}));
    list.SetValue("Date", "today");
    EXPECT_EQ(list[3], "Date: today");
    list.Add("Subject: second");
    list.SetValue("Subject", QString()); // removes the first one only, with no trace left
    EXPECT_EQ(list.Lines(), QStringList({"From: a@example.com", "To: b@example.com", "Date: today",
                                         "Subject: second"}));
}

TEST(CvHeaderList, NamesMatchInAnyCaseAndValuesUnfold)
{
    TCvHeaderList list;
    list.Add("Message-ID: <1@example.com>");
    list.Add("Received: from a");
    list.Add("\t  by b  ");
    list.Add(" with c");
    list.Add("no separator");
    EXPECT_EQ(list.IndexOfName("Message-Id"), 0);
    EXPECT_EQ(list.Values("Message-Id"), "<1@example.com>");
    // Each continuation line is trimmed and joined with a single blank, whatever blanks or tabs it
    // had around it.
    EXPECT_EQ(list.Values("Received"), "from a by b with c");
    EXPECT_EQ(list.Names(4), QString());
    EXPECT_EQ(list.Values("Missing"), QString());
    list.SetUnfoldLines(false);
    EXPECT_EQ(list.Values("Received"), "from a");
}

TEST(CvHeaderList, ParamsUseMimeQuotingForContentHeaders)
{
    TCvHeaderList list(QuoteRFC822);
    list.SetValue("Content-Type", "multipart/mixed");
    // The list is set to RFC 822 quoting, where "=" needs no quotes; they appear because Content-
    // headers switch to the MIME rules.
    list.SetParam("Content-Type", "boundary", "abc=_def");
    EXPECT_EQ(list.Values("Content-Type"), "multipart/mixed; boundary=\"abc=_def\"");
    EXPECT_EQ(list.Params("content-type", "BOUNDARY"), "abc=_def");
    list.SetParam("X-Other", "a", "b"); // absent header stays absent
    EXPECT_EQ(list.IndexOfName("X-Other"), -1);
    list.SetValue("X-Other", "v");
    list.SetParam("X-Other", "p", "a.b"); // "." is special only in RFC 822 quoting
    EXPECT_EQ(list.Values("X-Other"), "v; p=\"a.b\"");
    EXPECT_EQ(list.AllParams("Content-Type"), "boundary=\"abc=_def\"");
    list.SetAllParams("Content-Type", "charset=x");
    EXPECT_EQ(list.Values("Content-Type"), "multipart/mixed; charset=x");
}

TEST(CvHeaderList, StandardValueConversions)
{
    TCvHeaderList list;
    // "C=" has an empty value and so adds no line.
    list.AddStdValues({"A=1", "B=two words", "C="});
    EXPECT_EQ(list.Lines(), QStringList({"A: 1", "B: two words"}));
    // Unlike SetValue, AddValue appends a second line for a name that is already there.
    list.AddValue("A", "3");
    QStringList std;
    list.ConvertToStdValues(std);
    EXPECT_EQ(std, QStringList({"A=1", "B=two words", "A=3"}));
    QStringList as;
    list.Extract("a", as);
    EXPECT_EQ(as, QStringList({"1", "3"}));
    TCvHeaderList other;
    other.Add("X: y");
    other.Add(" z");
    list.AddStrings(other);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Text().count(u"\r\n"), 5);
}

} // namespace
