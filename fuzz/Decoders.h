#pragma once
// Strict decoders written apart from the encoders they check, so a round trip through both
// finds faults of either side: base64 and quoted-printable (RFC 2045) and RFC 2047
// encoded-words. Each accepts only what a conforming encoder may write and reports why it
// refused anything else.

#include <QByteArray>
#include <QString>

#include <optional>

struct TFuzzDecoded {
    std::optional<QByteArray> Bytes; // empty when the text was refused
    QString Why;                     // why it was refused
};

namespace FuzzDecoders {

inline int Base64Value(char AChar)
{
    if (AChar >= 'A' && AChar <= 'Z')
        return AChar - 'A';
    if (AChar >= 'a' && AChar <= 'z')
        return AChar - 'a' + 26;
    if (AChar >= '0' && AChar <= '9')
        return AChar - '0' + 52;
    if (AChar == '+')
        return 62;
    if (AChar == '/')
        return 63;
    return -1;
}

inline int HexValue(char AChar, bool AUpperOnly)
{
    if (AChar >= '0' && AChar <= '9')
        return AChar - '0';
    if (AChar >= 'A' && AChar <= 'F')
        return AChar - 'A' + 10;
    if (!AUpperOnly && AChar >= 'a' && AChar <= 'f')
        return AChar - 'a' + 10;
    return -1;
}

inline TFuzzDecoded Refuse(const QString& AWhy)
{
    return TFuzzDecoded{std::nullopt, AWhy};
}

} // namespace FuzzDecoders

// Base64 of RFC 2045 without line breaks: groups of four alphabet characters, "=" only as the
// padding of the last group, and the unused bits of a padded group zero (the canonical form).
inline TFuzzDecoded FuzzDecodeBase64(const QByteArray& AText)
{
    using namespace FuzzDecoders;
    if (AText.size() % 4 != 0)
        return Refuse(QStringLiteral("length %1 is not a multiple of 4").arg(AText.size()));
    QByteArray out;
    for (qsizetype g = 0; g < AText.size(); g += 4) {
        const bool last = g + 4 == AText.size();
        int pad = 0;
        if (last && AText[g + 3] == '=')
            pad = AText[g + 2] == '=' ? 2 : 1;
        quint32 bits = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = AText[g + i];
            const int v = i >= 4 - pad ? 0 : Base64Value(c);
            if (v < 0)
                return Refuse(QStringLiteral("character %1 at %2 is not base64")
                                  .arg(int(static_cast<unsigned char>(c)))
                                  .arg(g + i));
            bits = bits << 6 | quint32(v);
        }
        const char bytes[3] = {char(bits >> 16), char(bits >> 8), char(bits)};
        if ((pad == 1 && (bits & 0xFF) != 0) || (pad == 2 && (bits & 0xFFFF) != 0))
            return Refuse(QStringLiteral("padded group %1 has bits set in its padding").arg(g));
        out.append(bytes, 3 - pad);
    }
    return TFuzzDecoded{out, QString()};
}

// Quoted-printable of RFC 2045 as the SMTP message writer needs it: every line ends with CR LF
// (no lone CR or LF), holds at most 76 characters, has no blank at its end (a decoder would drop
// it) and does not begin with "." (it would need dot-stuffing); "=" is followed by two
// upper-case hexadecimal digits or ends the line (a soft break).
inline TFuzzDecoded FuzzDecodeQuotedPrintable(const QByteArray& AText)
{
    using namespace FuzzDecoders;
    QByteArray out;
    qsizetype start = 0;
    while (start < AText.size()) {
        const qsizetype end = AText.indexOf("\r\n", start);
        if (end < 0)
            return Refuse(QStringLiteral("the last line does not end with CR LF"));
        const QByteArray line = AText.mid(start, end - start);
        const QString where = QStringLiteral(" in the line at %1").arg(start);
        if (line.size() > 76)
            return Refuse(QStringLiteral("%1 characters").arg(line.size()) + where);
        if (line.startsWith('.'))
            return Refuse(QStringLiteral("a line begins with \".\"") + where);
        if (line.endsWith(' ') || line.endsWith('\t'))
            return Refuse(QStringLiteral("a blank ends the line") + where);
        bool softBreak = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char c = line[i];
            const auto u = static_cast<unsigned char>(c);
            if (c == '=') {
                if (i + 1 == line.size()) {
                    softBreak = true;
                    break;
                }
                const int hi = i + 2 < line.size() ? HexValue(line[i + 1], true) : -1;
                const int lo = i + 2 < line.size() ? HexValue(line[i + 2], true) : -1;
                if (hi < 0 || lo < 0)
                    return Refuse(QStringLiteral("\"=\" without two hexadecimal digits") + where);
                out += char(hi << 4 | lo);
                i += 2;
            } else if ((u >= 33 && u <= 126) || c == ' ' || c == '\t') {
                out += c;
            } else {
                return Refuse(QStringLiteral("byte %1 written as it is").arg(u) + where);
            }
        }
        if (!softBreak)
            out += "\r\n";
        start = end + 2;
    }
    return TFuzzDecoded{out, QString()};
}

namespace FuzzDecoders {

inline bool IsHeaderWhiteSpace(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\r' || AChar == '\n';
}

// The payload of a Q encoded-word: "_" is a space, "=XX" a byte, the rest printable ASCII other
// than "?", "=", "_" and space, taken as it is.
inline TFuzzDecoded DecodeQ(const QByteArray& APayload)
{
    QByteArray out;
    for (qsizetype i = 0; i < APayload.size(); ++i) {
        const char c = APayload[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '_') {
            out += ' ';
        } else if (c == '=') {
            const int hi = i + 2 < APayload.size() ? HexValue(APayload[i + 1], false) : -1;
            const int lo = i + 2 < APayload.size() ? HexValue(APayload[i + 2], false) : -1;
            if (hi < 0 || lo < 0)
                return Refuse(QStringLiteral("Q word: \"=\" without two hexadecimal digits"));
            out += char(hi << 4 | lo);
            i += 2;
        } else if (u > 32 && u < 127 && c != '?') {
            out += c;
        } else {
            return Refuse(QStringLiteral("Q word: byte %1 written as it is").arg(u));
        }
    }
    return TFuzzDecoded{out, QString()};
}

} // namespace FuzzDecoders

// One header value as a receiver decodes it (RFC 2047, section 6): a white-space-delimited
// token of the form "=?" ACharSet "?" B or Q "?" payload "?=" is replaced by its bytes, white
// space between two such tokens is dropped, everything else is kept as it is. Only encoded-words
// in ACharSet (case ignored) are decoded. Every encoded-word may be at most AMaxWordLength
// characters long; AWholeWord, when given, must accept the bytes of each word alone (so a word
// never carries part of a character).
template <class TWholeWord>
TFuzzDecoded FuzzDecodeHeaderText(const QByteArray& AText, const QByteArray& ACharSet,
                                  qsizetype AMaxWordLength, TWholeWord AWholeWord)
{
    using namespace FuzzDecoders;
    const QByteArray prefix = "=?" + ACharSet.toLower() + '?';
    QByteArray out;
    QByteArray pendingSpace;
    bool lastWasEncoded = false;
    qsizetype pos = 0;
    while (pos < AText.size()) {
        qsizetype end = pos;
        const bool space = IsHeaderWhiteSpace(AText[pos]);
        while (end < AText.size() && IsHeaderWhiteSpace(AText[end]) == space)
            ++end;
        const QByteArray token = AText.mid(pos, end - pos);
        pos = end;
        if (space) {
            pendingSpace = token;
            continue;
        }
        const bool encoded = token.toLower().startsWith(prefix) && token.endsWith("?=") &&
                             token.size() >= prefix.size() + 4 && token[prefix.size() + 1] == '?' &&
                             QByteArray("BbQq").contains(token[prefix.size()]) &&
                             token.count('?') == 4;
        if (!encoded) {
            out += pendingSpace + token;
            pendingSpace.clear();
            lastWasEncoded = false;
            continue;
        }
        if (token.size() > AMaxWordLength)
            return Refuse(QStringLiteral("an encoded-word of %1 characters").arg(token.size()));
        const QByteArray payload = token.mid(prefix.size() + 2, token.size() - prefix.size() - 4);
        const bool useQ = token[prefix.size()] == 'Q' || token[prefix.size()] == 'q';
        TFuzzDecoded word = useQ ? DecodeQ(payload) : FuzzDecodeBase64(payload);
        if (!word.Bytes)
            return word;
        if (!AWholeWord(*word.Bytes))
            return Refuse(QStringLiteral("an encoded-word splits a character"));
        if (!lastWasEncoded)
            out += pendingSpace;
        pendingSpace.clear();
        out += *word.Bytes;
        lastWasEncoded = true;
    }
    out += pendingSpace;
    return TFuzzDecoded{out, QString()};
}
