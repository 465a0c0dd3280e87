// Reading encoded text back: quoted-printable, RFC 2047 encoded-words and RFC 2231 parameters.
// Each row says where its expected value comes from.

#include "coders/CvHeaderDecoding.h"
#include "coders/CvDecoderQuotedPrintable.h"
#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(CvDecodeQuotedPrintable, ReadsWhatRfc2045Allows)
{
    const struct {
        const char* Source; // where the expected value comes from
        QByteArray Encoded;
        QByteArray Decoded;
    } rows[] = {
        {"RFC 2045 6.7 rule 1: =XX, either case", "caf=C3=a9", "caf\xc3\xa9"},
        {"RFC 2045 6.7 rule 5: soft line break", "long=\r\nline\r\n", "longline\r\n"},
        {"RFC 2045 6.7 rule 3: padding before a line end", "a  \t\r\nb", "a\r\nb"},
        {"blanks inside a line stay", "a b\r\n", "a b\r\n"},
        {"a lone LF ends a line too", "a=\nb\nc", "ab\r\nc"},
        {"Python quopri: a bad escape stays", "=G1 =4", "=G1 =4"},
        {"Python quopri: == is one =", "a==b", "a=b"},
        {"RFC 2045 6.7 rule 4: text ends without a line end", "end=", "end"},
        {"nothing", "", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CvDecodeQuotedPrintable(row.Encoded), row.Decoded) << row.Source;
}

TEST(CvDecodeQEncodedWord, UnderscoreIsABlank)
{
    // RFC 2047, 4.2 (2): "_" stands for the space character.
    EXPECT_EQ(CvDecodeQEncodedWord("Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln"),
              QByteArray("Gr\xc3\xbc\xc3\x9f"
                         "e aus K\xc3\xb6ln"));
}

TEST(CvDecodeHeaderText, DecodesEncodedWords)
{
    const struct {
        const char* Source;
        QString Encoded;
        QString Decoded;
    } rows[] = {
        {"RFC 2047 8: one word", "=?ISO-8859-1?Q?a?=", "a"},
        {"RFC 2047 8: text before a word keeps its blank", "a =?ISO-8859-1?Q?b?=", "a b"},
        {"RFC 2047 8: blanks between words go", "=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
        {"RFC 2047 8: folding blanks between words go",
         "=?ISO-8859-1?Q?a?=  \t =?ISO-8859-1?Q?b?=", "ab"},
        {"RFC 2047 8: an encoded blank stays", "=?ISO-8859-1?Q?a_b?=", "a b"},
        {"RFC 2047 8: words of two charsets", "=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=", "a b"},
        {"UTF-8 of \u00fc split across two words (Python joins the bytes)",
         "=?UTF-8?B?w7w=?= =?UTF-8?Q?=C3?= =?UTF-8?Q?=BC?=", QString::fromUtf8("\u00fc\u00fc")},
        {"base64 word", "=?utf-8?b?R3LDvMOfZQ==?= x", QString::fromUtf8("Gr\u00fc\u00dfe x")},
        {"RFC 2231 5: a language after the charset",
         "=?US-ASCII*EN?Q?Keith_Moore?=", "Keith Moore"},
        {"KOI8-R through the platform's code pages",
         "=?KOI8-R?B?8NLJ18XU?=", QString::fromUtf8("\u041f\u0440\u0438\u0432\u0435\u0442")},
        {"not a word: kept as it stands", "=?UTF-8?X?abc?= and =?broken",
         "=?UTF-8?X?abc?= and =?broken"},
        {"plain text", "Just text,  two blanks", "Just text,  two blanks"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CvDecodeHeaderText(row.Encoded), row.Decoded) << row.Source;
}

TEST(CvDecodeHeaderParam, ReadsRfc2231AndPlainForms)
{
    const struct {
        const char* Source;
        QString Value;
        QString Decoded;
    } rows[] = {
        {"RFC 2231 4: charset and percent-encoding",
         "attachment; filename*=UTF-8''Zo%C3%AB%20%C3%85.pdf",
         QString::fromUtf8("Zo\u00eb \u00c5.pdf")},
        {"RFC 2231 3 and 4.1: numbered sections, some encoded",
         "attachment; filename*0*=us-ascii'en'This%20is%20even%20more%20; "
         "filename*1*=%2A%2A%2Afun%2A%2A%2A%20; filename*2=\"isn't it!\"",
         "This is even more ***fun*** isn't it!"},
        {"sections out of order are put in order",
         "attachment; filename*1=b.txt; filename*0*=UTF-8''%C3%A4",
         QString::fromUtf8("\u00e4b.txt")},
        {"plain quoted value", "attachment; filename=\"a b.pdf\"", "a b.pdf"},
        {"an older writer's encoded-words in a quoted name",
         "application/pdf; name=\"Zertifikat =?UTF-8?B?ZsO8ciBab8OrLnBkZg==?=\"",
         QString::fromUtf8("Zertifikat f\u00fcr Zo\u00eb.pdf")},
        {"absent", "inline", ""},
    };
    for (const auto& row : rows) {
        const QString param = QString(row.Value).startsWith("application") ? "name" : "filename";
        EXPECT_EQ(CvDecodeHeaderParam(row.Value, param), row.Decoded) << row.Source;
    }
}

TEST(CvDecodeCharsetBytes, UnknownCharsetsLoseNoByte)
{
    EXPECT_EQ(CvDecodeCharsetBytes("x-unknown", "caf\xc3\xa9"), QString::fromUtf8("caf\u00e9"));
    EXPECT_EQ(CvDecodeCharsetBytes("", "caf\xe9"), QString::fromLatin1("caf\xe9"));
    EXPECT_EQ(CvDecodeCharsetBytes("windows-1252", "\x80"), QString::fromUtf8("\u20ac"));
}

} // namespace
