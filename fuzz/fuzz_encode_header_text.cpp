// Header text encoding: any text in the charsets the system offers becomes a header value of
// printable ASCII (blanks and the CR LF SP fold between encoded-words aside) whose encoded-words
// are at most 75 characters long and which a receiver decodes (decoder of our own) back to the
// charset's bytes of the text, or to its UTF-8 bytes where the charset cannot hold the text whole
// (or, switching modes, cannot be cut into several words). UTF-8 words never split a character.
#include "Decoders.h"
#include "FuzzSupport.h"

#include "coders/CvCoderHeader.h"
#include "coders/CvHeaderCoder.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const char* const CharSets[] = {"ISO-8859-1", "windows-1252", "ISO-2022-JP", "Shift_JIS",
                                "KOI8-R",     "US-ASCII",     "GB2312",      "Big5",
                                "csEUCKR",    "UTF-7",        "EUC-JP",      "windows-1251"};

bool IsValidUtf8(const QByteArray& ABytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    (void)decoder.decode(ABytes);
    return !decoder.hasError();
}

// Whether AValue holds an encoded-word in UTF-8. The text itself may hold "=?UTF-8?" as plain
// text: only a whole word counts, as a receiver reads it.
bool HoldsUtf8Word(const QString& AValue)
{
    static const QRegularExpression Word(QStringLiteral("=\\?UTF-8\\?[BbQq]\\?[^? ]*\\?="));
    return Word.match(AValue).hasMatch();
}

void CheckSevenBit(const QString& AValue, const QString& AText)
{
    const bool inputHasLineBreak = AText.contains(u'\r') || AText.contains(u'\n');
    for (qsizetype i = 0; i < AValue.size(); ++i) {
        const char16_t c = AValue[i].unicode();
        const bool blank = c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
        FuzzCheck((c >= 32 && c <= 126) || blank, "header value holds a byte that is not ASCII",
                  AValue);
        if (inputHasLineBreak)
            continue;
        // Without line breaks of its own, the text gets CR and LF only as the fold CR LF SP.
        if (c == u'\r')
            FuzzCheck(AValue.mid(i, 3) == QStringLiteral("\r\n "), "a CR outside a fold", AValue);
        if (c == u'\n')
            FuzzCheck(i > 0 && AValue[i - 1] == u'\r', "an LF outside a fold", AValue);
    }
}

void CheckEncoded(const QString& AText, const QString& ASpecials, QChar ALetter,
                  const QString& ACharSet)
{
    QString value;
    try {
        value = EncodeHeaderText(AText, ASpecials, ALetter, ACharSet);
    } catch (const ECvHeaderEncodeError& e) {
        FuzzFail("a charset the system offers was refused", e.Message());
    }
    const QByteArray inCharSet =
        AText.isEmpty() ? QByteArray() : HeaderTextToBytes(ACharSet, AText);
    const bool holdsWhole =
        HeaderCoderList().ByCharSet(ACharSet)->Decode(ACharSet, inCharSet) == AText;
    const QString utf8Name = QStringLiteral("UTF-8");
    // A charset that switches modes cannot be cut between encoded-words: a long run of it goes
    // in UTF-8 although the charset holds it.
    const bool switchesModes =
        ACharSet == QStringLiteral("ISO-2022-JP") || ACharSet == QStringLiteral("UTF-7");
    const bool inUtf8 = ACharSet != utf8Name &&
                        (!holdsWhole || (switchesModes && ALetter != u'8' && HoldsUtf8Word(value)));
    const QString used = inUtf8 ? utf8Name : ACharSet;
    const QByteArray bytes = inUtf8 ? AText.toUtf8() : inCharSet;
    if (ALetter == u'8') {
        FuzzCheck(value == QString::fromLatin1(bytes), "letter 8 must give the bytes as they are");
        return;
    }
    CheckSevenBit(value, AText);
    const bool utf8 = used == utf8Name;
    const TFuzzDecoded decoded = FuzzDecodeHeaderText(
        value.toLatin1(), used.toLatin1(), 75,
        [utf8](const QByteArray& AWord) { return !utf8 || IsValidUtf8(AWord); });
    FuzzCheck(decoded.Bytes.has_value(), "header value does not decode",
              decoded.Why + u'\n' + value);
    FuzzCheck(*decoded.Bytes == bytes, "header value decodes to other bytes",
              used + u'\n' + AText + u'\n' + value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString text = FuzzText(AData, ASize);
    const QString utf8 = QStringLiteral("UTF-8");
    const QString nameSpecials = QString::fromUtf16(CvAddressNameSpecials);
    for (const QChar letter : {u'B', u'Q', u'q'}) {
        CheckEncoded(text, QString(), letter, utf8);
        CheckEncoded(text, nameSpecials, letter, utf8);
    }
    CheckEncoded(text, QString(), u'8', utf8);
    CheckEncoded(text, QString(), u'X', utf8); // any other letter counts as B

    // One more charset per input, chosen by its length so a corpus covers them all.
    const QString other = QString::fromLatin1(CharSets[ASize % std::size(CharSets)]);
    CheckEncoded(text, QString(), u'B', other);
    CheckEncoded(text, nameSpecials, u'Q', other);

    try {
        EncodeHeaderText(text.isEmpty() ? QStringLiteral("x") : text, QString(), u'B',
                         QStringLiteral("x-no-such-charset"));
        FuzzFail("an unknown charset was accepted");
    } catch (const ECvHeaderEncodeError&) {
    }
    return 0;
}
