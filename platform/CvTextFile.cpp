#include "platform/CvTextFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// windows-1252 differs from Latin-1 only in 0x80..0x9F; its five unassigned bytes there keep
// their C1 control value, as the system's own converter does.
constexpr char16_t KWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeWindows1252(QByteArrayView ABytes)
{
    QString out(ABytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (char b : ABytes) {
        const auto u = static_cast<unsigned char>(b);
        *d++ = (u >= 0x80 && u < 0xA0) ? QChar(KWindows1252High[u - 0x80]) : QChar(u);
    }
    return out;
}

// A second byte-order mark after the one already removed is text, not a mark: keep it.
QString Decode(QStringConverter::Encoding AEncoding, QByteArrayView ABytes, bool* AHadError)
{
    QStringDecoder decoder(AEncoding, QStringConverter::Flag::Stateless |
                                          QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(ABytes);
    if (AHadError)
        *AHadError = decoder.hasError();
    return text;
}

// The UTF-16 decoder passes unpaired surrogates through. Text that is not well formed would
// change when it is written again (as UTF-8), so they become U+FFFD, as invalid UTF-8 does.
QString WellFormed(QString AText)
{
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText[i].isHighSurrogate() && i + 1 < AText.size() && AText[i + 1].isLowSurrogate())
            ++i;
        else if (AText[i].isSurrogate())
            AText[i] = QChar::ReplacementCharacter;
    }
    return AText;
}

bool IsAscii(QByteArrayView ABytes)
{
    // Eight bytes at a time: files of hundreds of megabytes are looked at whole.
    constexpr quint64 HighBits = 0x8080808080808080ull;
    const char* data = ABytes.data();
    const qsizetype words = ABytes.size() / 8;
    quint64 all = 0;
    for (qsizetype i = 0; i < words; ++i) {
        quint64 word;
        std::memcpy(&word, data + i * 8, sizeof word);
        all |= word;
    }
    for (qsizetype i = words * 8; i < ABytes.size(); ++i)
        all |= static_cast<unsigned char>(data[i]);
    return (all & HighBits) == 0;
}

// Whether the decoder takes the bytes without error. The bytes are decoded piece by piece, each
// piece ending after a line feed: no UTF-8 sequence spans such a cut, so the pieces decode
// exactly as the whole does, and only one piece is held in decoded form at a time.
bool IsUtf8(QByteArrayView ABytes)
{
    constexpr qsizetype PieceSize = 1 << 20;
    std::vector<QChar> decoded;
    for (qsizetype at = 0; at < ABytes.size();) {
        qsizetype end = std::min(at + PieceSize, ABytes.size());
        if (end < ABytes.size()) {
            const qsizetype lineFeed = ABytes.indexOf('\n', end);
            end = lineFeed < 0 ? ABytes.size() : lineFeed + 1;
        }
        const QByteArrayView piece = ABytes.sliced(at, end - at);
        at = end;
        if (IsAscii(piece))
            continue; // settings and lists are mostly ASCII: no need to decode those pieces
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless |
                                   QStringConverter::Flag::ConvertInitialBom);
        decoded.resize(size_t(decoder.requiredSpace(piece.size())));
        decoder.appendToBuffer(decoded.data(), piece);
        if (decoder.hasError())
            return false;
    }
    return true;
}

// Bytes of text decoded piece by piece into UTF-8, so that only one piece is ever held decoded:
// converting a large file costs little more than the file and its UTF-8 form. ADecode turns
// one piece into text; a piece that ends in the first half of a surrogate pair lends it to the
// next, so that WellFormed sees the pair whole. Pieces are of even size (whole UTF-16 units).
template <typename TDecode> QByteArray Utf8InPieces(QByteArrayView ABytes, const TDecode& ADecode)
{
    constexpr qsizetype PieceSize = 1 << 20;
    QByteArray utf8;
    // About the size it takes (twice for ASCII in UTF-16; pages not written cost no memory), so
    // that growing does not leave copies behind.
    utf8.reserve(ABytes.size());
    QString carried;
    for (qsizetype at = 0; at < ABytes.size(); at += PieceSize) {
        const bool last = at + PieceSize >= ABytes.size();
        QString text =
            carried + ADecode(ABytes.sliced(at, std::min(PieceSize, ABytes.size() - at)));
        carried.clear();
        if (!last && !text.isEmpty() && text.back().isHighSurrogate()) {
            carried = text.back();
            text.chop(1);
        }
        utf8 += WellFormed(std::move(text)).toUtf8();
    }
    return utf8;
}

QString FileErrorText(const char* AWhat, const QString& AFileName, const QString& AReason)
{
    return QStringLiteral("%1 \"%2\". %3").arg(QLatin1String(AWhat), AFileName, AReason);
}

} // namespace

QString CvDecodeText(const QByteArray& ABytes)
{
    const QByteArrayView bytes(ABytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Decode(QStringConverter::Utf8, bytes.sliced(3), nullptr);
    if (bytes.startsWith("\xFF\xFE"))
        return WellFormed(Decode(QStringConverter::Utf16LE, bytes.sliced(2), nullptr));
    if (bytes.startsWith("\xFE\xFF"))
        return WellFormed(Decode(QStringConverter::Utf16BE, bytes.sliced(2), nullptr));
    bool invalid = false;
    QString text = Decode(QStringConverter::Utf8, bytes, &invalid);
    return invalid ? DecodeWindows1252(bytes) : text;
}

bool CvIsUtf8(QByteArrayView ABytes)
{
    return IsUtf8(ABytes);
}

QString CvDecodeWindows1252(QByteArrayView ABytes)
{
    return DecodeWindows1252(ABytes);
}

QByteArray CvDecodeTextToUtf8(QByteArray ABytes)
{
    const bool utf8Mark = ABytes.startsWith("\xEF\xBB\xBF");
    const bool utf16Mark = ABytes.startsWith("\xFF\xFE") || ABytes.startsWith("\xFE\xFF");
    if (!utf16Mark && IsUtf8(QByteArrayView(ABytes).sliced(utf8Mark ? 3 : 0))) {
        if (utf8Mark)
            ABytes.remove(0, 3);
        return ABytes;
    }
    return CvDecodeText(ABytes).toUtf8();
}

QByteArray CvEncodeText(const QString& AText)
{
    // A reader takes a leading U+FEFF for a byte-order mark and drops it; behind a mark of its
    // own it is kept.
    const QByteArray bytes = AText.toUtf8();
    return AText.startsWith(QChar(QChar::ByteOrderMark)) ? "\xEF\xBB\xBF" + bytes : bytes;
}

QByteArray CvLoadFileBytes(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ECvFileError(FileErrorText("Cannot open file", AFileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ECvFileError(FileErrorText("Cannot read file", AFileName, file.errorString()));
    return bytes;
}

QString CvLoadTextFile(const QString& AFileName)
{
    QString text = CvDecodeText(CvLoadFileBytes(AFileName));
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

QStringList CvSplitLines(const QString& AText)
{
    QStringList lines;
    const qsizetype n = AText.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(AText.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && AText[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(AText.mid(start));
    return lines;
}

QStringList CvLoadTextLines(const QString& AFileName)
{
    return CvSplitLines(CvLoadTextFile(AFileName));
}

void CvSaveTextLines(const QString& AFileName, const QStringList& ALines)
{
    QString text;
    for (const QString& line : ALines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    CvSaveFileBytes(AFileName, CvEncodeText(text));
}

void CvSaveFileBytes(const QString& AFileName, const QByteArray& ABytes)
{
    QSaveFile file(AFileName);
    // A folder where only the existing file may be changed still gets it written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(ABytes) != ABytes.size() || !file.commit())
        throw ECvFileError(FileErrorText("Cannot write file", AFileName, file.errorString()));
}
