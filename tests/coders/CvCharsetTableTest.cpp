// The charset table, the byte encodings derived from charset names, the code-page conversion
// over iconv, and the default header charset by language.

#include "coders/CvCharsetTable.h"
#include "platform/CvCodePage.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

QString U(const char16_t* AText)
{
    return QString::fromUtf16(AText);
}

// Row is the index into the charset table. CodePage 0 marks a row without a code page, such as
// 819.
struct FixedRow {
    int Row;
    const char* Name;
    quint16 CodePage;
};

// The rows other code depends on, with their numbers, names and code pages.
const FixedRow FixedRows[] = {
    {0, "", 0},
    {1, "US-ASCII", 20127},
    {62, "csEUCKR", 51949},
    {63, "ISO-2022-JP", 50220},
    {223, "ISO-8859-1", 28591},
    {624, "KOI8-R", 20866},
    {680, "UTF-16", 1200},
    {688, "UTF-8", 65001},
    {697, "ISO-8859-15", 28605},
    {713, "Shift_JIS", 932},
    {716, "EUC-JP", 20932},
    {819, "UNICODE-1-1", 0},
    {822, "UTF-7", 65000},
    {879, "GB2312", 936},
    {881, "Big5", 950},
    {901, "windows-1251", 1251},
    {902, "windows-1252", 1252},
};

TEST(CvCharsetTable, FixedRowsKeepNumberNameAndCodePage)
{
    for (const FixedRow& expected : FixedRows) {
        SCOPED_TRACE(expected.Row);
        EXPECT_STREQ(CharsetTable(expected.Row).Name, expected.Name);
        EXPECT_EQ(CharsetTable(expected.Row).CodePage, expected.CodePage);
        // The way back from name to row must agree as well. The empty name belongs to row 0, which
        // is also the answer for unknown names.
        EXPECT_EQ(CharsetIndex(QString::fromLatin1(expected.Name)), expected.Row);
    }
}

TEST(CvCharsetTable, HasAllRowsAndUniqueNames)
{
    int withoutCodePage = 0;
    QSet<QString> names;
    for (int row = 0; row < CharsetTableSize; ++row) {
        // The comparison adds 1 for each row without a code page: 508 of the 912 rows, which
        // leaves 404 with one.
        withoutCodePage += CharsetTable(row).CodePage == 0;
        // Names are compared in lower case because the lookup ignores case; two names differing
        // only in case would hide one another.
        names.insert(CharsetName(row).toLower());
    }
    EXPECT_EQ(CharsetTableSize, 912);
    EXPECT_EQ(withoutCodePage, 508);
    // Every name is found at its own row, so no name hides behind an earlier duplicate.
    EXPECT_EQ(names.size(), CharsetTableSize);
    // The first index past the end has to throw and not read beyond the table.
    EXPECT_THROW(CharsetTable(CharsetTableSize), std::out_of_range);
}

TEST(CvCharsetTable, LookupIgnoresCaseAndAliasesShareTheCodePage)
{
    EXPECT_EQ(CharsetIndex("utf-8"), 688);
    EXPECT_EQ(CodePageOfCharset("utf-8"), 65001);
    EXPECT_EQ(CharsetIndex("Windows-1252"), 902);
    // Aliases are checked by code page and not by row, since each name has a row of its own:
    // "latin1" and "l1" share 28591 with ISO-8859-1 at row 223.
    const std::pair<const char*, quint16> aliases[] = {
        {"ASCII", 20127},  {"us", 20127},       {"latin1", 28591}, {"l1", 28591},
        {"EUC-KR", 51949}, {"csShiftJIS", 932}, {"koi8-u", 21866}, {"IBM437", 437}};
    for (const auto& [name, codePage] : aliases)
        EXPECT_EQ(CodePageOfCharset(name), codePage) << name;
    // An unknown name gives row 0 and code page 0, just as the empty name does, so callers cannot
    // tell the two apart by the result.
    EXPECT_EQ(CharsetIndex("no-such-charset"), 0);
    EXPECT_EQ(CodePageOfCharset("no-such-charset"), 0);
    EXPECT_EQ(CharsetIndex(""), 0);
}

struct EncodingCase {
    const char* CharSet;
    QString Text;
    QByteArray Bytes;
};

TEST(CvCharsetTable, ByteEncodingFollowsTheCodePage)
{
    // The first three names have code page 0 and follow the 8-bit rule. US-ASCII has a code page
    // of its own, so there U+00E9 becomes "?" although it is below 256. The UTF-16 bytes are given
    // with a length, because a plain literal would end at its first zero byte; the low byte comes
    // first, so "A" is 41 00.
    const EncodingCase cases[] = {
        // 8-bit rule: below 256 the byte itself, above "?"
        {"", U(u"\u00e9\u20ac"), "\xe9?"},
        {"no-such-charset", U(u"\u00e9\u20ac"), "\xe9?"},
        {"UNICODE-1-1", U(u"\u00e9"), "\xe9"},
        {"US-ASCII", U(u"a\u00e9"), "a?"},
        {"utf-8", U(u"\u00e9\u20ac"), "\xc3\xa9\xe2\x82\xac"},
        {"ISO-8859-15", U(u"\u20ac"), "\xa4"},
        {"windows-1252", U(u"\u20ac"), "\x80"},
        {"KOI8-R", U(u"\u0416\u00e9"), "\xf6?"},
        {"IBM037", U(u"A1"), "\xc1\xf1"},
        {"Shift_JIS", U(u"\u65e5\u672c"), "\x93\xfa\x96\x7b"},
        {"UTF-16", U(u"A\u00e9"), QByteArray("A\0\xe9\0", 4)},
        // a missing character inside two-byte mode: "?" is written in single-byte mode
        {"ISO-2022-JP", U(u"\u65e5\u20ac\u672c"), "\x1b$BF|\x1b(B?\x1b$BK\\\x1b(B"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.CharSet);
        const auto encoding = CharsetToByteEncoding(QString::fromLatin1(c.CharSet));
        // Even an unknown charset name must yield an encoding, the 8-bit one, and not null.
        ASSERT_NE(encoding, nullptr);
        EXPECT_EQ(encoding->GetBytes(c.Text), c.Bytes);
    }
}

TEST(CvCodePage, DecodingMarksInvalidBytesAndCodePagesWithoutConversionFail)
{
    const auto shiftJis = TCvCodePageEncoding::Create(932);
    ASSERT_NE(shiftJis, nullptr);
    // 93 FA is one character, FF cannot begin one and becomes U+FFFD, and decoding goes on with
    // "a". The literal is in two parts because "a" would otherwise be read as another hex digit of
    // \xff.
    EXPECT_EQ(shiftJis->GetString("\x93\xfa\xff"
                                  "a"),
              U(u"\u65e5\ufffda"));
    EXPECT_EQ(TCvCodePageEncoding::Create(737), nullptr); // no conversion on this platform
    EXPECT_FALSE(CodePageCanConvert(0));
    EXPECT_TRUE(CodePageCanConvert(65001));
    // Each call starts from the initial shift state.
    const auto jis = TCvCodePageEncoding::Create(50220);
    ASSERT_NE(jis, nullptr);
    EXPECT_EQ(jis->GetBytes(U(u"\u65e5")), jis->GetBytes(U(u"\u65e5")));
}

TEST(CvCharsetTable, DefaultCharsetByLanguage)
{
    // The script outweighs the country: zh_HK gives Big5 (881), but zh_Hans_HK gives GB2312 (879).
    // Russian gets KOI8-R (624) and Ukrainian windows-1251 (901). German, English and the C locale
    // get row 819, which has no code page, so the 8-bit rule applies to it.
    const std::pair<const char*, int> cases[] = {
        {"zh_CN", 879}, {"zh_SG", 879}, {"zh_Hans_HK", 879}, {"zh_TW", 881},
        {"zh_HK", 881}, {"ja_JP", 63},  {"ko_KR", 62},       {"ru_RU", 624},
        {"uk_UA", 901}, {"de_DE", 819}, {"en_US", 819},      {"C", 819}};
    for (const auto& [locale, row] : cases)
        EXPECT_EQ(CharsetRowForLocale(QLocale(QString::fromLatin1(locale))), row) << locale;
}

} // namespace
