#include "coders/CvDecoderQuotedPrintable.h"

namespace {

int HexValue(char AChar)
{
    if (AChar >= '0' && AChar <= '9')
        return AChar - '0';
    if (AChar >= 'A' && AChar <= 'F')
        return AChar - 'A' + 10;
    if (AChar >= 'a' && AChar <= 'f')
        return AChar - 'a' + 10;
    return -1;
}

// Decodes ALine (without its line end) onto VOut; false when it ended in a soft line break.
// AEnded: a line end followed, so blanks before it are padding.
bool DecodeLine(QByteArrayView ALine, bool AEnded, bool AUnderscoreIsBlank, QByteArray& VOut)
{
    qsizetype end = ALine.size();
    while (AEnded && end > 0 && (ALine[end - 1] == ' ' || ALine[end - 1] == '\t'))
        --end;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = ALine[i];
        if (c == '_' && AUnderscoreIsBlank) {
            VOut += ' ';
        } else if (c != '=') {
            VOut += c;
        } else if (i + 1 == end) {
            return false;
        } else if (ALine[i + 1] == '=') {
            VOut += '='; // as Python's quopri reads a doubled "="
            ++i;
        } else if (const int high = HexValue(ALine[i + 1]),
                   low = i + 2 < end ? HexValue(ALine[i + 2]) : -1;
                   high >= 0 && low >= 0) {
            VOut += char(high * 16 + low);
            i += 2;
        } else {
            VOut += c;
        }
    }
    return true;
}

} // namespace

QByteArray CvDecodeQuotedPrintable(const QByteArray& AText)
{
    QByteArray out;
    out.reserve(AText.size());
    qsizetype start = 0;
    while (start < AText.size()) {
        const qsizetype lf = AText.indexOf('\n', start);
        const bool lastLine = lf < 0;
        qsizetype end = lastLine ? AText.size() : lf;
        if (!lastLine && end > start && AText[end - 1] == '\r')
            --end;
        const bool hard =
            DecodeLine(QByteArrayView(AText).sliced(start, end - start), !lastLine, false, out);
        if (hard && !lastLine)
            out += "\r\n";
        start = lastLine ? AText.size() : lf + 1;
    }
    return out;
}

QByteArray CvDecodeQEncodedWord(const QByteArray& AText)
{
    QByteArray out;
    out.reserve(AText.size());
    DecodeLine(AText, false, true, out);
    return out;
}
