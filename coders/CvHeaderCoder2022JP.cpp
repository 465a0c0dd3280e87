/*
 * Encodes text as ISO-2022-JP by its own rules and decodes it through the platform's code page
 * converter. Encode sorts each character by its Shift_JIS byte range and sends one-byte or
 * two-byte codes to a TJisWriter, which adds an escape sequence only when the mode changes.
 */
#include "coders/CvHeaderCoder2022JP.h"

#include "platform/CvCodePage.h"

namespace {

constexpr quint16 CodePageIso2022Jp = 50220;

// JIS X 0208 codes of the half-width katakana 0xA1 to 0xDF (JIS X 0201).
constexpr quint16 FullWidthKana[0xE0 - 0xA1] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529,
    0x2563, 0x2565, 0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B,
    0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541,
    0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, 0x254E, 0x254F, 0x2552, 0x2555,
    0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C};

constexpr char16_t VoicedMark = 0xDE;
constexpr char16_t SemiVoicedMark = 0xDF;

// Writes ISO-2022-JP, switching between single-byte (ASCII) and two-byte (JIS X 0208) mode.
class TJisWriter {
public:
    void Single(char AByte)
    {
        if (FTwoByte) {
            FOut.append("\x1B(B", 3);
            FTwoByte = false;
        }
        FOut.append(AByte);
    }
    void Double(quint16 ACode)
    {
        if (!FTwoByte) {
            FOut.append("\x1B$B", 3);
            FTwoByte = true;
        }
        FOut.append(char(ACode >> 8));
        FOut.append(char(ACode & 0xFF));
    }
    // Leaves two-byte mode, so that text placed after the result is not read as two-byte codes.
    // Pure ASCII input gets no escape sequence.
    QByteArray Finish()
    {
        if (FTwoByte)
            FOut.append("\x1B(B", 3);
        FTwoByte = false;
        return FOut;
    }

private:
    QByteArray FOut;
    bool FTwoByte = false;
};

bool HasVoicedForm(char16_t AKana)
{
    return AKana == 0xB3 || (AKana >= 0xB6 && AKana <= 0xC4) || (AKana >= 0xCA && AKana <= 0xCE);
}

// Half-width katakana at AText[i]; joins a following voiced or semi-voiced mark. Returns the
// number of characters used.
qsizetype WriteKana(const QString& AText, qsizetype i, TJisWriter& AOut)
{
    // The table index needs a character from 0xA1 to 0xDF; Encode checks this before calling.
    const char16_t kana = AText[i].unicode();
    quint16 code = FullWidthKana[kana - 0xA1];
    const char16_t next = i + 1 < AText.size() ? AText[i + 1].unicode() : 0;
    if (HasVoicedForm(kana)) {
        // The voiced form is normally the next code: 0xCA gives 0x254F, and with 0xDE after it
        // 0x2550. 0xB3 needs its own value because the code after its 0x2526 is already the
        // table's entry for 0xAA.
        const quint16 voiced = kana == 0xB3 ? 0x2574 : quint16(code + 1);
        if (next == VoicedMark) {
            AOut.Double(voiced);
            return 2;
        }
        // The range admits just the voiced codes of 0xCA to 0xCE, whose semi-voiced form follows
        // directly: 0xCA with 0xDF gives 0x2551.
        if (next == SemiVoicedMark && voiced >= 0x2550 && voiced <= 0x255C) {
            AOut.Double(voiced + 1);
            return 2;
        }
    }
    // A mark that does not join is not consumed here; the next call writes it as a character of
    // its own.
    AOut.Double(code);
    return 1;
}

bool IsValidTrail(char16_t ATrail)
{
    return (ATrail >= 0x40 && ATrail <= 0x7E) || (ATrail >= 0x80 && ATrail <= 0xFC);
}

// The JIS X 0208 code of a valid Shift_JIS pair.
quint16 JisOfShiftJis(char16_t ALead, char16_t ATrail)
{
    // Each lead byte covers two rows, and a trail byte from 0x9F up selects the second. For 0x82
    // 0xA0 the row is 0x23, raised to 0x24, and the column is 0xA0 - 0x7E = 0x22, giving 0x2422.
    // Below 0x9F, trails after the unused 0x7F subtract one more, so the columns stay contiguous.
    int row = ALead <= 0x9F ? 2 * (ALead - 0x81) + 0x21 : 2 * (ALead - 0xE0) + 0x5F;
    int column;
    if (ATrail >= 0x9F) {
        ++row;
        column = ATrail - 0x7E;
    } else {
        column = ATrail <= 0x7E ? ATrail - 0x1F : ATrail - 0x20;
    }
    return quint16((row << 8) | column);
}

bool IsLeadByte(char16_t AChar)
{
    return (AChar >= 0x81 && AChar <= 0x9F) || (AChar >= 0xE0 && AChar <= 0xEF);
}

} // namespace

const TCvHeaderCoder2022JP& TCvHeaderCoder2022JP::Instance()
{
    static const TCvHeaderCoder2022JP coder;
    return coder;
}

QString TCvHeaderCoder2022JP::Decode(const QString&, const QByteArray& ABytes) const
{
    const auto encoding = TCvCodePageEncoding::Create(CodePageIso2022Jp);
    return encoding ? encoding->GetString(ABytes) : QString();
}

QByteArray TCvHeaderCoder2022JP::Encode(const QString&, const QString& AText) const
{
    TJisWriter out;
    qsizetype i = 0;
    while (i < AText.size()) {
        const char16_t c = AText[i].unicode();
        if (c < 0x80) {
            out.Single(char(c));
            ++i;
        } else if (c >= 0xA1 && c <= 0xDF) {
            i += WriteKana(AText, i, out);
        } else if (IsLeadByte(c)) {
            if (i + 1 < AText.size() && IsValidTrail(AText[i + 1].unicode()))
                out.Double(JisOfShiftJis(c, AText[i + 1].unicode()));
            // At the end of the text this moves one past the size, which the loop condition allows
            // for.
            i += 2; // a lead byte takes its trail byte along, written or not
        } else if (c >= 0xF0 && c <= 0xFC) {
            i += 2; // user-defined area: skipped with its trail byte
        } else if (c > 0xFF) {
            // This counts UTF-16 units, so a surrogate pair gives two question marks.
            out.Single('?');
            ++i;
        } else {
            ++i; // 0x80, 0xA0, 0xFD to 0xFF: undefined
        }
    }
    return out.Finish();
}

bool TCvHeaderCoder2022JP::CanHandle(const QString& ACharSet) const
{
    return ACharSet.compare(u"ISO-2022-JP", Qt::CaseInsensitive) == 0;
}
