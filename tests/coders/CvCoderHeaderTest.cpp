// Header coders and RFC 2047 encoding of header text and address lists.

#include "coders/CvCoderHeader.h"
#include "coders/CvCharsetTable.h"
#include "coders/CvEMailAddress.h"
#include "coders/CvHeaderCoder.h"
#include "coders/CvHeaderCoder2022JP.h"
#include "coders/CvHeaderCoderCodePage.h"
#include "coders/CvHeaderCoderPlain.h"
#include "coders/CvHeaderCoderUTF.h"
#include "platform/CvCodePage.h"
#include "tests/support/CvErrorCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

QString U(const char16_t* AText)
{
    return QString::fromUtf16(AText);
}

// Text whose characters are the given bytes (the Shift_JIS byte form the ISO-2022-JP coder takes).
QString Bytes(const QByteArray& ABytes)
{
    // Latin-1 maps each byte to the character of the same value, so 93 FA becomes U+0093 U+00FA,
    // one character per byte.
    return QString::fromLatin1(ABytes);
}

TEST(CvHeaderCoderList, RegistersFourCodersAndAsksTheLastFirst)
{
    // The coders are single instances compared by address, listed in the order of registration.
    const std::vector<TCvHeaderCoderClass> expected = {
        &TCvHeaderCoderPlain::Instance(), &TCvHeaderCoder2022JP::Instance(),
        &TCvHeaderCoderUTF::Instance(), &TCvHeaderCoderCodePage::Instance()};
    EXPECT_EQ(HeaderCoderList().Coders(), expected);

    // A copy, so that the changes below do not reach the list that HeaderCoderList() gives to
    // others.
    TCvHeaderCoderList list = HeaderCoderList();
    // The search runs from the end. The code-page coder therefore takes UTF-8 and ISO-2022-JP
    // before the coders made for them, and a name it does not take, ISO-8859-99, falls through to
    // the plain coder. When no coder accepts a name, the result is null.
    EXPECT_EQ(list.ByCharSet("utf-8"), &TCvHeaderCoderCodePage::Instance());
    EXPECT_EQ(list.ByCharSet("ISO-2022-JP"), &TCvHeaderCoderCodePage::Instance());
    EXPECT_EQ(list.ByCharSet("ISO-8859-99"), &TCvHeaderCoderPlain::Instance());
    EXPECT_EQ(list.ByCharSet("x-unknown"), nullptr);
    list.AddHeaderCoder(&TCvHeaderCoderPlain::Instance()); // already listed: ignored
    list.AddHeaderCoder(nullptr);
    EXPECT_EQ(list.Coders().size(), 4u);
    // With the code-page coder gone, the earlier ones get their turn: UTF-8 and ISO-2022-JP go to
    // their own coders, and windows-1250 goes to the plain one.
    list.RemoveHeaderCoder(&TCvHeaderCoderCodePage::Instance());
    EXPECT_EQ(list.ByCharSet("UTF-8"), &TCvHeaderCoderUTF::Instance());
    EXPECT_EQ(list.ByCharSet("iso-2022-jp"), &TCvHeaderCoder2022JP::Instance());
    EXPECT_EQ(list.ByCharSet("windows-1250"), &TCvHeaderCoderPlain::Instance());
}

TEST(CvHeaderCoderPlain, AcceptsTheSingleByteFamilies)
{
    const auto& plain = TCvHeaderCoderPlain::Instance();
    for (const char* name :
         {"ISO-8859-2", "iso-anything", "Windows-1250", "koi8-u", "gb2312", "us-ascii"})
        EXPECT_TRUE(plain.CanHandle(name)) << name;
    // ISO-2022-JP is refused although other names beginning with "iso-" are taken, and us-ascii
    // has to match as a whole, so US-ASCII-X fails.
    for (const char* name : {"ISO-2022-JP", "US-ASCII-X", "UTF-8", ""})
        EXPECT_FALSE(plain.CanHandle(name)) << name;
    // One byte per character: U+00E9 fits and is written as E9, U+20AC does not and becomes "?".
    EXPECT_EQ(plain.Encode("ISO-8859-1", U(u"\u00e9\u20ac")), QByteArray("\xe9?"));
}

// Input that forms no character leaves nothing in the output, not even "?". A lead byte takes its
// trail with it when the pair is invalid: 93 20 vanishes as a whole, and the "b" after it stays.
struct JisCase {
    const char* What;
    QByteArray ShiftJis;
    // Half-width katakana come out as full-width characters. B6 alone would be 25 2B; with the
    // voiced mark DE after it the two join into 25 2C, written "%,". B1 has no voiced form, so its
    // mark stays a character of its own, 21 2B, written "!+".
    QByteArray Expected;
};

TEST(CvHeaderCoder2022JP, ConvertsShiftJisBytesToIso2022Jp)
{
    // A pair starts two-byte mode with ESC $ B, and ESC ( B ends it. For 93 FA, (93 - 81) * 2 + 21
    // gives row 45 in hex; the trail is at least 9F, so the row becomes 46, "F", and the cell is
    // FA - 7E = 7C, "|". For 96 7B the row is 4B, "K", and the smaller trail gives 7B - 1F = 5C, a
    // backslash. Leads from E0 subtract C1 in place of 81, so E0 40 becomes 5F 21, "_!".
    const JisCase cases[] = {
        {"ASCII only", "ABC", "ABC"},
        {"Shift_JIS pairs, back to ASCII",
         "\x93\xfa\x96\x7b"
         "A",
         "\x1b$BF|K\\\x1b(BA"},
        {"trail from 0x9F adds a row", "\x88\x9f", "\x1b$B0!\x1b(B"},
        {"lead from 0xE0", "\xe0\x40", "\x1b$B_!\x1b(B"},
        {"half-width katakana", "\xa6\xb1", "\x1b$B%r%\"\x1b(B"},
        {"voiced mark joined", "\xb6\xde", "\x1b$B%,\x1b(B"},
        {"voiced U", "\xb3\xde", "\x1b$B%t\x1b(B"},
        {"semi-voiced mark joined", "\xca\xdf", "\x1b$B%Q\x1b(B"},
        {"mark without voiced form", "\xb1\xde", "\x1b$B%\"!+\x1b(B"},
        {"lead byte at the end", "a\x93", "a"},
        {"invalid trail consumed",
         "\x93\x20"
         "b",
         "b"},
        {"user-defined lead skips its trail",
         "\xf0\x41"
         "b",
         "b"},
        {"undefined bytes skipped",
         "\x80\xa0\xfd"
         "c",
         "c"},
    };
    const auto& coder = TCvHeaderCoder2022JP::Instance();
    for (const JisCase& c : cases)
        EXPECT_EQ(coder.Encode("ISO-2022-JP", Bytes(c.ShiftJis)), c.Expected) << c.What;
    // A character above 255 cannot stand for a byte, so it becomes a single "?" and does not start
    // two-byte mode.
    EXPECT_EQ(coder.Encode("ISO-2022-JP", U(u"a\u65e5")), QByteArray("a?"));
    // Decoding is not the mirror of Encode() here: it returns Unicode text, while Encode() takes
    // characters that stand for Shift_JIS bytes.
    EXPECT_EQ(coder.Decode("ISO-2022-JP", "\x1b$BF|K\\\x1b(B"), U(u"\u65e5\u672c"));
}

struct EncodeCase {
    const char* What;
    QString Text;
    // The letter that goes into the encoded-word: B for Base64, Q for the quoted form. With 8 no
    // encoded-word is made, and the bytes are returned as characters.
    QChar Letter;
    const char* CharSet;
    QString Expected;
};

TEST(CvCoderHeader, EncodesOnlyTheWordsThatNeedIt)
{
    // Readers drop white space between two encoded-words, so neighbouring words that both need
    // encoding share one run and the space goes inside it, as "_" in Q. Text that already looks
    // like a decodable encoded-word is encoded again; otherwise "=?UTF-8?B?SGk=?=" would reach the
    // reader as "Hi". One with an unknown charset cannot be mistaken in this way and stays as it
    // is.
    const EncodeCase cases[] = {
        {"plain ASCII, B", "Hello, World!", u'B', "UTF-8", "Hello, World!"},
        {"plain ASCII, Q", "Hello  World", u'Q', "UTF-8", "Hello  World"},
        {"middle word only", U(u"Hello W\u00f6rld again"), u'B', "UTF-8",
         "Hello =?UTF-8?B?V8O2cmxk?= again"},
        {"separate runs", U(u"Gr\u00fc\u00dfe aus K\u00f6ln"), u'Q', "UTF-8",
         "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus =?UTF-8?Q?K=C3=B6ln?="},
        {"adjacent words share one run", U(u"Gr\u00fc\u00dfe K\u00f6ln"), u'Q', "UTF-8",
         "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_K=C3=B6ln?="},
        {"Q escapes =, ? and _", U(u"\u00e9=?_"), u'Q', "UTF-8", "=?UTF-8?Q?=C3=A9=3D=3F=5F?="},
        {"lower-case letter kept", U(u"\u00e9"), u'b', "utf-8", "=?utf-8?b?w6k=?="},
        {"Latin-1 bytes", U(u"\u00e9t\u00e9"), u'Q', "ISO-8859-1", "=?ISO-8859-1?Q?=E9t=E9?="},
        {"8: bytes as they are", U(u"Gr\u00fc\u00dfe"), u'8', "ISO-8859-1", U(u"Gr\u00fc\u00dfe")},
        {"unknown letter as B", U(u"\u00e9"), u'X', "UTF-8", "=?UTF-8?B?w6k=?="},
        {"a decodable encoded-word is encoded again", "=?UTF-8?B?SGk=?= there", u'B', "UTF-8",
         "=?UTF-8?B?PT9VVEYtOD9CP1NHaz0/PQ==?= there"},
        {"an undecodable one is not", "=?x-none?B?SGk=?= a=b", u'B', "UTF-8",
         "=?x-none?B?SGk=?= a=b"},
        {"empty", "", u'B', "UTF-8", ""},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(EncodeHeaderText(c.Text, {}, c.Letter, QString::fromLatin1(c.CharSet)),
                  c.Expected)
            << c.What;
}

// Text that the locale's header charset holds completely keeps it; any other text goes in UTF-8,
// so that no character becomes "?". The default charsets of Russian, Japanese and Chinese
// systems, with German, Russian and Chinese text.
TEST(CvCoderHeader, TextTheCharsetCannotHoldGoesInUtf8)
{
    const QString german = U(u"Gr\u00fc\u00dfe");
    const QString russian = U(u"\u041f\u0440\u0438\u0432\u0435\u0442");
    const QString chinese = U(u"\u4f60\u597d");
    // KOI8-R holds the Russian part of this text but not the rest, so it shows that the choice is
    // made for the text as a whole and not for each word.
    const QString mixed = german + u' ' + russian + u' ' + chinese;
    // The last case has 32 characters of two bytes each, and with two escape sequences of three
    // bytes that makes 70 bytes. Base64 turns them into 96 characters, more than one word of 75
    // can hold, so the charset gives way to UTF-8 although it has every character.
    const struct {
        QString Text;
        const char* CharSet;
        const char* Used;
    } cases[] = {
        {russian, "KOI8-R", "KOI8-R"},
        {german, "KOI8-R", "UTF-8"},
        {mixed, "KOI8-R", "UTF-8"},
        {chinese, "GB2312", "GB2312"},
        {german, "GB2312", "UTF-8"},
        {U(u"\u65e5\u672c"), "ISO-2022-JP", "ISO-2022-JP"},
        {mixed, "ISO-2022-JP", "UTF-8"},
        {german, "ISO-8859-1", "ISO-8859-1"},
        {russian, "windows-1251", "windows-1251"},
        {mixed, "csEUCKR", "UTF-8"},
        // An ISO-2022-JP run cannot be cut into several words (RFC 1468): a long one goes in
        // UTF-8.
        {U(u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8").repeated(4), "ISO-2022-JP",
         "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString() + " in " + c.CharSet);
        const QString encoded = EncodeHeaderText(c.Text, {}, u'B', QString::fromLatin1(c.CharSet));
        // Checks the charset of the first encoded-word; the part after the loop checks a whole
        // value.
        EXPECT_TRUE(encoded.startsWith(QStringLiteral("=?%1?B?").arg(QLatin1String(c.Used))))
            << encoded.toStdString();
    }
    // UTF-8 words decode to the text itself (the words hold whole characters).
    const QString words = EncodeHeaderText(mixed, {}, u'B', QStringLiteral("KOI8-R"));
    QString decoded;
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    // The pieces are joined with nothing between them, so the comparison below holds only if the
    // spaces of the text were encoded inside the words.
    for (auto it = word.globalMatch(words); it.hasNext();)
        decoded += QString::fromUtf8(QByteArray::fromBase64(it.next().captured(1).toLatin1()));
    EXPECT_EQ(decoded, mixed);
    // The change to UTF-8 also applies without encoded-words: each UTF-8 byte comes back as one
    // character, so U+00FC becomes U+00C3 U+00BC.
    EXPECT_EQ(EncodeHeaderText(german, {}, u'8', "KOI8-R"), QString::fromLatin1(german.toUtf8()));
}

// RFC 2047, 2: a line holding encoded-words is at most 76 characters; the first word is cut to
// fit after the text that stands before it on its line.
TEST(CvCoderHeader, TheFirstWordFitsAfterTheHeaderName)
{
    const QString text = U(u"\u00e9t\u00e9 ").repeated(20).trimmed();
    for (const int column : {0, 9, 30}) {
        SCOPED_TRACE(column);
        // Splitting at CR LF leaves the folding space at the start of each later line, which is
        // why those may have 76 characters: the space and a word of 75.
        const QStringList lines = EncodeHeaderText(text, {}, u'B', "UTF-8", column).split("\r\n");
        ASSERT_GT(lines.size(), 1);
        EXPECT_LE(column + lines[0].size(), 75);
        // Base64 grows in steps of four characters, so a full first line ends less than four short
        // of 75. At column 9 the frame of the word takes 12 characters and leaves 54, enough for
        // 13 groups, so the line ends at 73.
        EXPECT_GT(column + lines[0].size(), 75 - 4) << "the first line is used";
        for (const QString& line : lines.mid(1))
            EXPECT_LE(line.size(), 76);
    }
    // After 70 columns and "plain " the word would begin at 76, past the limit, yet it is neither
    // left empty nor moved to a new line.
    EXPECT_EQ(EncodeHeaderText("plain " + U(u"\u00e9"), {}, u'B', "UTF-8", 70),
              "plain =?UTF-8?B?w6k=?=")
        << "one character always goes on the first line";
}

TEST(CvCoderHeader, SpecialsForceEncodingAndAreEscaped)
{
    // The comma is given as a special, so "a,b" is encoded although it is plain ASCII, and the
    // comma itself is written =2C. The word "c" holds no special and stays outside.
    EXPECT_EQ(EncodeHeaderText("a,b c", ",", u'Q', "UTF-8"), "=?UTF-8?Q?a=2Cb?= c");
}

TEST(CvCoderHeader, UnknownCharsetRaises)
{
    EXPECT_TRUE(ThrowsWithMessage<ECvHeaderEncodeError>(
        [] { HeaderTextToBytes("x-unknown", "abc"); },
        "Could not encode header data using charset \"x-unknown\""));
    // The charset is checked even when the text, being plain ASCII, would need no encoding.
    EXPECT_THROW(EncodeHeaderText("abc", {}, u'B', "x-unknown"), ECvHeaderEncodeError);
}

// The encoded-words of a value (which may hold several runs), with their decoded bytes.
struct EncodedWord {
    QString Text;
    QByteArray Bytes;
};

std::vector<EncodedWord> EncodedWords(const QString& AValue)
{
    // Group 1 is the letter and group 2 the data. The data can be matched up to the next "?"
    // because neither encoding leaves a bare one in it: Q writes it as =3F.
    static const QRegularExpression word(QStringLiteral("=\\?[^?]+\\?([BbQq])\\?([^?]*)\\?="));
    std::vector<EncodedWord> words;
    for (auto it = word.globalMatch(AValue); it.hasNext();) {
        const auto m = it.next();
        QByteArray data = m.captured(2).toLatin1();
        if (m.captured(1).toUpper() == "B") {
            data = QByteArray::fromBase64(data);
        } else {
            // Underscores are turned into spaces before the =XX codes are decoded; in the other
            // order a real underscore, sent as =5F, would become a space too.
            data.replace('_', ' ');
            // Q uses "=" where URLs use "%", so the percent decoder works once it is told the
            // other escape character.
            data = QByteArray::fromPercentEncoding(data, '=');
        }
        words.push_back({m.captured(0), data});
    }
    return words;
}

// CharSet is the name given to the encoder; CodePage makes a separate decoder that checks each
// word by itself.
struct SplitCase {
    const char* CharSet;
    quint16 CodePage;
    QString Text;
};

// Long runs are cut into words of at most 75 characters, each carrying whole characters of its
// charset, separated by CR LF and a space; the words together give back the text.
TEST(CvCoderHeader, LongRunsAreCutBetweenCharacters)
{
    // The characters take one to four bytes in UTF-8, and two of them are surrogate pairs, so cuts
    // by a fixed number of bytes or of QChars would break some of them.
    const QString mixed = U(u"\u00e4\u20ac\U0001F600x\u00df\u4e2d\u00e9\U0001F680");
    // One single-byte letter and eight two-byte characters make 17 bytes, an odd number, so from
    // one repeat to the next the characters change between even and odd offsets.
    const QString chinese = U(u"a\u4e2d\u6587\u90ae\u4ef6\u4e3b\u9898\u6d4b\u8bd5");
    const SplitCase cases[] = {
        {"UTF-8", 65001, mixed.repeated(12)},
        {"GB2312", 936, chinese.repeated(8)},
        {"Big5", 950, U(u"a\u4e2d\u6587\u90f5\u4ef6\u6e2c\u8a66").repeated(10)},
        {"EUC-KR", 51949, U(u"a\ud55c\uad6d\uc5b4\uba54\uc77c").repeated(10)},
        {"Shift_JIS", 932, U(u"a\u65e5\u672c\u8a9e\u30e1\u30fc\u30eb").repeated(10)},
    };
    for (const SplitCase& c : cases) {
        const auto decoder = TCvCodePageEncoding::Create(c.CodePage);
        ASSERT_NE(decoder, nullptr);
        for (QChar letter : {u'B', u'Q'}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.CharSet).arg(letter).toStdString());
            const QString value = EncodeHeaderText(c.Text, {}, letter, c.CharSet);
            const QStringList lines = value.split(QStringLiteral("\r\n "));
            const std::vector<EncodedWord> words = EncodedWords(value);
            // As many words as lines, each equal to its line as checked below, means that nothing
            // stands outside the encoded-words.
            ASSERT_EQ(words.size(), size_t(lines.size()));
            ASSERT_GT(words.size(), 2u);
            QString decoded;
            for (size_t i = 0; i < words.size(); ++i) {
                EXPECT_EQ(lines[qsizetype(i)], words[i].Text);
                EXPECT_LE(words[i].Text.size(), 75);
                const QString piece = decoder->GetString(words[i].Bytes);
                // Each word is decoded alone, so a character cut in two would show up as U+FFFD.
                EXPECT_FALSE(piece.contains(QChar(0xFFFD))) << words[i].Text.toStdString();
                // Encoding the piece again must give the same bytes, which shows that decoding the
                // word lost nothing.
                EXPECT_EQ(decoder->GetBytes(piece), words[i].Bytes);
                decoded += piece;
            }
            EXPECT_EQ(decoded, c.Text);
        }
    }
}

TEST(CvCoderHeader, FullWordsUseTheWholeLine)
{
    // "=?ISO-8859-1?B?" leaves room for 14 groups: 42 one-byte characters per word.
    const QString value = EncodeHeaderText(U(u"\u00e9").repeated(60), {}, u'B', "ISO-8859-1");
    const QStringList lines = value.split(QStringLiteral("\r\n "));
    // The 60 characters divide into 42 and 18.
    ASSERT_EQ(lines.size(), 2);
    // 15 characters of prefix, 14 groups of 4 and the closing "?=" make 73; one more group would
    // give 77 and pass the limit of 75.
    EXPECT_EQ(lines[0].size(), 15 + 56 + 2);
    // UTF-8 two-byte characters: 22 per word (44 bytes), never 22.5.
    const auto words = EncodedWords(EncodeHeaderText(U(u"\u00e9").repeated(30), {}, u'B', "UTF-8"));
    ASSERT_EQ(words.size(), 2u);
    // The frame of a UTF-8 word takes 12 of the 75 characters, and the other 63 hold 15 groups, or
    // 45 bytes. A 45th byte would be half a character, so the word stops at 44 and the other 8
    // characters go into the second word.
    EXPECT_EQ(words[0].Bytes.size(), 44);
}

struct AddressCase {
    const char* What;
    QString Name;
    QString Address;
    // Has an effect when the name is empty: the address then serves as the name too. A name that
    // is set is kept.
    bool UseAddressForName;
    QString Expected;
};

TEST(CvCoderHeader, AddressEntries)
{
    // A plain name is quoted, with quotes and backslashes escaped. A name that needs encoding gets
    // no quotes, because an encoded-word is not recognised inside them; its comma must then be
    // encoded, or it would end the entry and start another address.
    const AddressCase cases[] = {
        {"no name", "", "a@example.com", false, "a@example.com"},
        {"address used as name", "", "a@example.com", true, "\"a@example.com\" <a@example.com>"},
        {"ASCII name always quoted", "Bob", "bob@example.com", false, "\"Bob\" <bob@example.com>"},
        {"quote and backslash escaped", "Bo\"b\\", "b@example.com", false,
         "\"Bo\\\"b\\\\\" <b@example.com>"},
        {"non-ASCII name with a comma: the comma is encoded", U(u"M\u00fcller, Hans"),
         "h@example.com", false, "=?UTF-8?B?TcO8bGxlciw=?= Hans <h@example.com>"},
        {"control character: encoded, but a tab is white space between plain words", "a\tb",
         "c@example.com", false, "a\tb <c@example.com>"},
        {"address never encoded", U(u"J\u00f6"), U(u"j\u00f6@example.com"), false,
         U(u"=?UTF-8?B?SsO2?= <j\u00f6@example.com>")},
    };
    for (const AddressCase& c : cases) {
        // A new item for each case, so that a name filled in from the address cannot carry over to
        // the next one.
        TCvEMailAddressItem item;
        item.SetName(c.Name);
        item.SetAddress(c.Address);
        EXPECT_EQ(EncodeAddressEntry(item, u'B', "UTF-8", c.UseAddressForName), c.Expected)
            << c.What;
    }
}

TEST(CvCoderHeader, AddressListsJoinEntriesAndMayNameItems)
{
    TCvEMailAddressList list;
    // An empty list gives empty text, even when addresses may serve as names.
    EXPECT_EQ(EncodeAddressList(list, u'B', "UTF-8", true), QString());
    list.SetEMailAddresses(QStringLiteral("a@example.com, Bob <bob@example.org>"));
    EXPECT_EQ(EncodeAddressList(list, u'Q', "UTF-8", false),
              "a@example.com, \"Bob\" <bob@example.org>");
    // This call comes after the one with false because it changes the list: the item without a
    // name keeps its address as its name, as the last check shows. In the other order the first
    // entry would be named in both results.
    EXPECT_EQ(EncodeAddressList(list, u'Q', "UTF-8", true),
              "\"a@example.com\" <a@example.com>, \"Bob\" <bob@example.org>");
    EXPECT_EQ(list[0].Name(), "a@example.com");
}

} // namespace
