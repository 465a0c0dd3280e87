/*
 * Checks the base64 and quoted-printable encoders against fixed expected output. Most tests put
 * bytes into an open read buffer, let an encoder read from the buffer's current position, and
 * compare the returned text or the bytes in a destination buffer. The base64 tests cover grouping,
 * fill, byte counts, chunking and custom alphabets; the quoted-printable ones cover line ends,
 * escapes and soft breaks. The forms that write to string lists or streams, and the errors raised
 * for unusable streams, are tested with both encoders in mind.
 */
#include "coders/CvCoderMIME.h"
#include "coders/CvCoderQuotedPrintable.h"

#include <gtest/gtest.h>

namespace {

class ReadBuffer : public QBuffer {
public:
    explicit ReadBuffer(const QByteArray& AData)
    {
        // The data must be set before opening: QBuffer ignores setData while it is open. Reading
        // then starts at position 0, and tests that need another start call seek.
        setData(AData);
        open(QIODevice::ReadOnly);
    }
};

QByteArray QuotedPrintable(const QByteArray& AIn)
{
    ReadBuffer source(AIn);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    TCvEncoderQuotedPrintable().Encode(source, dest);
    return dest.data();
}

TEST(CvEncoderMIME, GroupsAndFillCharacters)
{
    // RFC 4648, section 10 test vectors.
    const char* const cases[][2] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCvEncoderMIME::EncodeBytes(c[0]), QString::fromLatin1(c[1])) << c[0];
    // The length is given because the data holds a zero byte, where a plain C string would end. FF
    // FE 00 splits into the six-bit values 63, 63, 56, 0, which are "//4A"; the single byte 80
    // left over gives "gA" and two fill characters.
    EXPECT_EQ(TCvEncoderMIME::EncodeBytes(QByteArray("\xff\xfe\x00\x80", 4)),
              QStringLiteral("//4AgA=="));
}

// An open but empty source is valid input, unlike a source that was never opened, which raises.
TEST(CvEncoderMIME, EmptySourceWritesNothing)
{
    ReadBuffer source(QByteArray{});
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    TCvEncoderMIME().Encode(source, dest);
    EXPECT_TRUE(dest.data().isEmpty());
}

TEST(CvEncoderMIME, ByteCountsAreReadFromTheCurrentPosition)
{
    // 58 bytes taken 57 at a time: a full 76-character line, then one byte.
    ReadBuffer source(QByteArray(58, 'x'));
    TCvEncoderMIME encoder;
    const QString first = encoder.Encode(source, 57);
    const QString second = encoder.Encode(source, 57);
    EXPECT_EQ(first.size(), 76);
    EXPECT_EQ(first + second,
              TCvEncoderMIME::EncodeBytes(QByteArray(57, 'x')) + TCvEncoderMIME::EncodeBytes("x"));
    EXPECT_EQ(second, QStringLiteral("eA=="));
    // At the end of the source a further call returns an empty text and does not raise, so callers
    // can loop until they get one.
    EXPECT_EQ(encoder.Encode(source, 57), QString());

    // Counts past the end mean "to the end", and 0 means nothing.
    ReadBuffer rest(QByteArray("abcdef"));
    // Position 2 leaves "cdef": "cde" gives "Y2Rl" and "f" gives "Zg==".
    rest.seek(2);
    EXPECT_EQ(encoder.Encode(rest, 0), QString());
    EXPECT_EQ(encoder.Encode(rest, 1000), QStringLiteral("Y2RlZg=="));
}

TEST(CvEncoderMIME, LargeSourceIsChunkedWithoutInnerFill)
{
    QByteArray data;
    // As 7 has no factor in common with 256, the low byte runs through all 256 values before it
    // repeats.
    for (int i = 0; i < 10000; ++i)
        data += char(i * 7);
    ReadBuffer source(data);
    const QString encoded = TCvEncoderMIME().Encode(source);
    EXPECT_EQ(encoded.size(), TCvEncoder3to4::EncodedLength(data.size()));
    // The first "=" must be one of the last two characters. A read chunk whose size is not a
    // multiple of three, encoded on its own, would put fill in the middle.
    EXPECT_EQ(encoded.indexOf(u'='), encoded.size() - 2); // 10000 = 3 * 3333 + 1
    EXPECT_EQ(encoded.toLatin1(), data.toBase64());
}

TEST(CvEncoderMIME, TextUsesEightBitRuleUnlessGivenEncoding)
{
    TCvEncoderMIME encoder;
    // U+20AC is above 255: it becomes "?"; U+00E9 becomes the single byte 0xE9.
    EXPECT_EQ(encoder.Encode(QStringLiteral("a\u20ac\u00e9")), QStringLiteral("YT/p"));
    EXPECT_EQ(encoder.Encode(QStringLiteral("\u20ac"), &CvUtf8Encoding()), QStringLiteral("4oKs"));
    EXPECT_EQ(TCvEncoderMIME::EncodeString(QStringLiteral("user")), QStringLiteral("dXNlcg=="));
    EXPECT_EQ(encoder.Encode(QString()), QString());
}

TEST(CvEncoderMIME, RawBlockAndCustomTable)
{
    // Exactly the size needed: 5 bytes make two groups of four characters. There is no room for a
    // closing zero, so the comparison passes the length.
    char out[8];
    EXPECT_EQ(TCvEncoder3to4::EncodeBlock("fooba", 5, out), 8);
    EXPECT_EQ(QByteArray(out, 8), QByteArray("Zm9vYmE="));

    // An alphabet of its own (the URL-safe one of RFC 4648) and another fill character.
    QByteArray urlSafe(TCvEncoder3to4::CBase64CodingTable);
    urlSafe.replace('+', '-').replace('/', '_');
    TCvEncoder3to4 encoder(urlSafe, '.');
    ReadBuffer source(QByteArray("\xfb\xff", 2));
    // FB FF gives the six-bit values 62, 63 and 60: the two replaced characters, then "8", then
    // the chosen fill.
    EXPECT_EQ(encoder.Encode(source), QStringLiteral("-_8."));
    // A table of the wrong length is refused and the previous one stays in use.
    EXPECT_THROW(encoder.SetCodingTable("short"), ECvException);
    EXPECT_EQ(encoder.CodingTable(), urlSafe);
}

TEST(CvEncoder, StringListAndStreamForms)
{
    // The old entry shows that the list is replaced, not appended to. The encoder's final CR LF
    // does not add an empty fifth entry.
    QStringList lines{"stale"};
    TCvEncoderQuotedPrintable::EncodeString(QStringLiteral("a\nb\r\n\r\nc"), lines);
    EXPECT_EQ(lines, (QStringList{"a", "b", "", "c"}));
    TCvEncoderQuotedPrintable().Encode(QString(), lines);
    EXPECT_TRUE(lines.isEmpty());

    // An empty byte array leaves the destination untouched.
    lines = QStringList{"kept"};
    TCvEncoderMIME::EncodeBytes(QByteArray(), lines);
    EXPECT_EQ(lines, QStringList{"kept"});
    TCvEncoderMIME::EncodeBytes(QByteArray("hi"), lines);
    EXPECT_EQ(lines, QStringList{"aGk="});

    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    // The stream forms write at the current position and keep what is already there.
    dest.write("head:");
    TCvEncoderMIME::EncodeString(QStringLiteral("hi"), dest);
    EXPECT_EQ(dest.data(), QByteArray("head:aGk="));

    EXPECT_EQ(TCvEncoderMIME::EncodeStream(nullptr), QString());
    ReadBuffer source(QByteArray("hi"));
    EXPECT_EQ(TCvEncoderMIME::EncodeStream(&source), QStringLiteral("aGk="));
}

TEST(CvEncoder, StreamFailuresRaise)
{
    ReadBuffer source(QByteArray("data"));
    QBuffer readOnlyDest;
    readOnlyDest.open(QIODevice::ReadOnly);
    EXPECT_THROW(TCvEncoderMIME().Encode(source, readOnlyDest), ECvEncoderStreamError);
    // The failed call may have moved the source. It must be rewound, because an exhausted source
    // produces no output and so no write that could fail.
    source.seek(0);
    EXPECT_THROW(TCvEncoderQuotedPrintable().Encode(source, readOnlyDest), ECvEncoderStreamError);

    QBuffer closedSource;
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    EXPECT_THROW(TCvEncoderMIME().Encode(closedSource, dest), ECvEncoderStreamError);
}

TEST(CvEncoderQuotedPrintable, Cases)
{
    // Inputs with an inner zero byte need an explicit length. Only the last blank of a line is
    // escaped because the escape itself then ends the line: two blanks become one raw blank and
    // "=20".
    struct Case {
        QByteArray In;
        QByteArray Out;
        const char* Why;
    } cases[] = {
        {"", "", "empty source writes nothing"},
        {"\r\n", "\r\n", "only a line end"},
        {"a\rb", "a\r\nb\r\n", "lone CR ends a line; final line end added"},
        {"a\nb\n", "a\r\nb\r\n", "lone LF"},
        {"a\r\r\nb", "a\r\n\r\nb\r\n", "CR then CR LF: an empty line between"},
        {"a b ", "a b=20\r\n", "inner blank stays, trailing blank escaped"},
        {"a\t\r\n", "a=09\r\n", "trailing tab escaped"},
        {"  ", " =20\r\n", "only the last blank is escaped"},
        {"1=2", "1=3D2\r\n", "equals sign escaped"},
        {"caf\xe9", "caf=E9\r\n", "8-bit byte escaped"},
        {QByteArray("\x00\x7f~!", 4), "=00=7F~!\r\n", "controls and DEL escaped"},
        {".a.b\n.\n", "=2Ea.b\r\n=2E\r\n", "full stop escaped only at line start"},
        {"From x", "From x\r\n", "no special case for From"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuotedPrintable(c.In), c.Out) << c.Why;
}

// The soft break comes once an output line has reached 70 characters, counted after escaping. The
// longest case is an escape that begins at column 70: 69 + 3 = 72, and 73 with the "=", still
// within the 76 that quoted-printable allows.
TEST(CvEncoderQuotedPrintable, SoftLineBreaks)
{
    // 80 letters: 70, soft break, 10.
    EXPECT_EQ(QuotedPrintable(QByteArray(80, 'a')),
              QByteArray(70, 'a') + "=\r\n" + QByteArray(10, 'a') + "\r\n");
    // Exactly 70 letters: the soft break is directly followed by the line's own end.
    EXPECT_EQ(QuotedPrintable(QByteArray(70, 'a')), QByteArray(70, 'a') + "=\r\n\r\n");
    // An escape that crosses 70 ends a line of 72 characters before the "=".
    EXPECT_EQ(QuotedPrintable(QByteArray(69, 'a') + "=b"), QByteArray(69, 'a') + "=3D=\r\nb\r\n");
    // A full stop after a soft break starts an output line and is escaped.
    EXPECT_EQ(QuotedPrintable(QByteArray(70, 'a') + ".."), QByteArray(70, 'a') + "=\r\n=2E.\r\n");
}

TEST(CvEncoderQuotedPrintable, IgnoresByteCountAndReadsToEnd)
{
    ReadBuffer source(QByteArray("skip\nkeep\nall"));
    // Skips "skip" and its LF. A count of 2 would stop after "ke" if it were obeyed, as the base64
    // encoder does.
    source.seek(5);
    EXPECT_EQ(TCvEncoderQuotedPrintable().Encode(source, 2), QStringLiteral("keep\r\nall\r\n"));
}

TEST(CvEncoderQuotedPrintable, LineEndsSplitAcrossReadBlocks)
{
    // CR LF pairs straddling the encoder's internal read blocks must still count once.
    QByteArray in;
    int lines = 0;
    // Pads each line so that its CR is the last byte of a 16384-byte block and its LF the first of
    // the next: the first line has 16383 letters, later ones 16382 because the previous LF already
    // takes one place.
    for (; in.size() < 100000; ++lines)
        in += QByteArray(16383 - in.size() % 16384, 'x') + "\r\n";
    const QByteArray out = QuotedPrintable(in);
    // Soft breaks also end in CR LF, so they are subtracted to leave the real line ends. The input
    // has no "=" of its own that could be mistaken for one.
    EXPECT_EQ(out.count("\r\n") - out.count("=\r\n"), lines);
    // A pair counted twice would show up as an empty line. The line lengths leave 3 or 2 letters
    // after the last full 70, so no soft break is directly followed by a real line end, which
    // would look the same.
    EXPECT_EQ(out.count("\r\n\r\n"), 0);
}

} // namespace
