#include "coders/CvCoderHeader.h"

#include "coders/CvCharsetTable.h"
#include "coders/CvEMailAddress.h"
#include "coders/CvHeaderCoder.h"
#include "platform/CvByteEncoding.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <functional>

namespace {

constexpr int MaxEncodedLineLength = 75;

using TByteSet = std::array<bool, 256>;

bool In(const TByteSet& ASet, char AByte)
{
    return ASet[static_cast<unsigned char>(AByte)];
}

bool IsWhiteSpace(char AByte)
{
    return AByte == '\t' || AByte == '\n' || AByte == '\r' || AByte == ' ';
}

TByteSet ByteRange(int AFirst, int ALast)
{
    TByteSet set{};
    for (int b = AFirst; b <= ALast; ++b)
        set[size_t(b)] = true;
    return set;
}

// Printable ASCII except space, "=", "?" and "_": what a Q word may carry as it is.
TByteSet QSafeBytes()
{
    TByteSet set = ByteRange(33, 126);
    set['='] = set['?'] = set['_'] = false;
    return set;
}

TByteSet BytesOf(const QString& AText)
{
    TByteSet set{};
    for (char b : CvEightBitEncoding().GetBytes(AText))
        set[static_cast<unsigned char>(b)] = true;
    return set;
}

// Whether a header decoder would change AText: it holds "=?charset?letter?data?=" with a
// charset some coder accepts.
bool HoldsDecodableEncodedWord(const QString& AText)
{
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]*)\\?[QqBb8]\\?[^?\\s]*\\?="));
    for (auto it = word.globalMatch(AText); it.hasNext();)
        if (HeaderCoderList().ByCharSet(it.next().captured(1)) != nullptr)
            return true;
    return false;
}

// Length in bytes of the character of a charset's byte form that starts at APos.
using TCharLength = std::function<qsizetype(const QByteArray&, qsizetype)>;

qsizetype SingleByte(const QByteArray&, qsizetype)
{
    return 1;
}

qsizetype Utf8Character(const QByteArray& ABytes, qsizetype APos)
{
    qsizetype end = APos + 1;
    while (end < ABytes.size() && (static_cast<unsigned char>(ABytes[end]) & 0xC0) == 0x80)
        ++end;
    return end - APos;
}

// Double-byte charsets: a lead byte takes the next byte along.
template <unsigned char... ARanges>
qsizetype DoubleByteCharacter(const QByteArray& ABytes, qsizetype APos)
{
    const unsigned char b = static_cast<unsigned char>(ABytes[APos]);
    constexpr unsigned char ranges[] = {ARanges...};
    for (size_t i = 0; i < sizeof ranges; i += 2)
        if (b >= ranges[i] && b <= ranges[i + 1])
            return APos + 1 < ABytes.size() ? 2 : 1;
    return 1;
}

TCharLength CharacterLengthFor(const QString& ACharSet)
{
    switch (CodePageOfCharset(ACharSet)) {
    case 65001:
        return Utf8Character;
    case 932: // Shift_JIS
        return DoubleByteCharacter<0x81, 0x9F, 0xE0, 0xFC>;
    case 936:   // GB2312 (as GBK)
    case 949:   // EUC-KR as the Unified Hangul Code
    case 950:   // Big5
    case 51949: // EUC-KR
        return DoubleByteCharacter<0x81, 0xFE>;
    default:
        return SingleByte;
    }
}

// Writes the encoded-words of one run of bytes, cut at whole characters so that no line of
// encoded-words passes 75 columns (unless one character alone does not fit).
class TEncodedRunWriter {
public:
    TEncodedRunWriter(QByteArray AStart, bool AUseQ, const TByteSet& ASpecials,
                      TCharLength ACharLength)
        : FStart(std::move(AStart)), FUseQ(AUseQ), FSpecials(ASpecials),
          FCharLength(std::move(ACharLength))
    {
    }

    // AColumn: where the first encoded-word starts on its line. True when the run took more
    // than one encoded-word.
    bool Write(const QByteArray& ABytes, qsizetype AFrom, qsizetype ATo, int AColumn,
               QByteArray& AOut) const
    {
        bool folded = false;
        AOut += FStart;
        const int empty = int(FStart.size()) + 2;
        int lineStart = AColumn;
        int column = lineStart + empty;
        QByteArray pending; // bytes of the current B word
        for (qsizetype pos = AFrom; pos < ATo;) {
            const qsizetype n = std::min(FCharLength(ABytes, pos), ATo - pos);
            const QByteArray piece = FUseQ ? QPiece(ABytes.mid(pos, n)) : QByteArray();
            const int width = FUseQ ? int(piece.size()) : int(BLength(pending.size() + n));
            const bool fits = FUseQ ? column + width <= MaxEncodedLineLength
                                    : lineStart + empty + width <= MaxEncodedLineLength;
            if (!fits && column > lineStart + empty) {
                AppendB(pending, AOut);
                AOut += "?=\r\n ";
                AOut += FStart;
                lineStart = 0;
                column = empty;
                folded = true;
            }
            if (FUseQ) {
                AOut += piece;
                column += width;
            } else {
                pending += ABytes.mid(pos, n);
                column = lineStart + empty + int(BLength(pending.size()));
            }
            pos += n;
        }
        AppendB(pending, AOut);
        AOut += "?=";
        return folded;
    }

private:
    static qsizetype BLength(qsizetype ABytes) { return (ABytes + 2) / 3 * 4; }

    QByteArray QPiece(const QByteArray& ACharacter) const
    {
        static const TByteSet safe = QSafeBytes();
        QByteArray piece;
        for (char b : ACharacter) {
            if (b == ' ')
                piece += '_';
            else if (!In(safe, b) || In(FSpecials, b))
                piece += '=' + QByteArray(1, b).toHex().toUpper();
            else
                piece += b;
        }
        return piece;
    }

    static void AppendB(QByteArray& APending, QByteArray& AOut)
    {
        AOut += APending.toBase64();
        APending.clear();
    }

    QByteArray FStart;
    bool FUseQ;
    const TByteSet& FSpecials;
    TCharLength FCharLength;
};

QString QuotedName(const QString& AName)
{
    QString quoted(u'"');
    for (QChar c : AName) {
        if (c == u'\\' || c == u'"')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// Whether ACharSet's coder gives AText back from ABytes: a charset that lacks a character turns
// it into "?" or drops it.
bool HoldsWholeText(const QString& ACharSet, const QString& AText, const QByteArray& ABytes)
{
    const TCvHeaderCoderClass coder = HeaderCoderList().ByCharSet(ACharSet);
    return coder != nullptr && coder->Decode(ACharSet, ABytes) == AText;
}

// The columns in use on the last line of AOut, which began at AFirstColumn.
int CurrentColumn(const QByteArray& AOut, int AFirstColumn)
{
    const qsizetype lineStart = AOut.lastIndexOf('\n') + 1;
    return int(AOut.size() - lineStart) + (lineStart == 0 ? AFirstColumn : 0);
}

bool NeedsEncoding(const QString& AName)
{
    return std::any_of(AName.begin(), AName.end(),
                       [](QChar c) { return c.unicode() < 32 || c.unicode() >= 127; });
}

} // namespace

QByteArray HeaderTextToBytes(const QString& ACharSet, const QString& AText)
{
    const TCvHeaderCoderClass coder = HeaderCoderList().ByCharSet(ACharSet);
    if (coder == nullptr)
        throw ECvHeaderEncodeError(
            QStringLiteral("Could not encode header data using charset \"%1\"").arg(ACharSet));
    return coder->Encode(ACharSet, AText);
}

namespace {

struct TEncodedText {
    QByteArray Text;
    bool Folded = false; // a run took more than one encoded-word
};

// The words of ABytes (text in ACharSet): plain ones as they are, runs of the others as
// encoded-words.
TEncodedText EncodeWords(const QByteArray& ABytes, const QString& ACharSet, const TByteSet& APlain,
                         const TByteSet& ASpecials, QChar AHeaderEncoding, int AFirstColumn)
{
    const QChar letter = AHeaderEncoding.toUpper();
    const bool useQ = letter == u'Q';
    // The marker keeps the caller's letter (either case); an unknown letter is written as "B".
    const char marker = letter == u'Q' || letter == u'B' ? char(AHeaderEncoding.unicode()) : 'B';
    const QByteArray start = "=?" + ACharSet.toLatin1() + '?' + marker + '?';
    const TEncodedRunWriter run(start, useQ, ASpecials, CharacterLengthFor(ACharSet));

    TEncodedText out;
    qsizetype runStart = -1;
    int runColumn = 0;
    qsizetype pos = 0;
    const auto closeRun = [&](qsizetype AEnd) {
        out.Folded = run.Write(ABytes, runStart, AEnd, runColumn, out.Text) || out.Folded;
        runStart = -1;
    };
    while (pos < ABytes.size()) {
        qsizetype word = pos;
        while (word < ABytes.size() && IsWhiteSpace(ABytes[word]))
            ++word;
        qsizetype end = word;
        bool needsEncoding = false;
        for (; end < ABytes.size() && !IsWhiteSpace(ABytes[end]); ++end)
            needsEncoding = needsEncoding || !In(APlain, ABytes[end]) || In(ASpecials, ABytes[end]);
        if (!needsEncoding) {
            if (runStart >= 0)
                closeRun(pos);
            out.Text += ABytes.mid(pos, end - pos);
        } else if (runStart < 0) {
            out.Text += ABytes.mid(pos, word - pos);
            runStart = word;
            runColumn = CurrentColumn(out.Text, AFirstColumn);
        }
        pos = end;
    }
    if (runStart >= 0)
        closeRun(ABytes.size());
    return out;
}

// Charsets that switch modes with escape sequences: an encoded-word of theirs must begin and
// end in ASCII (RFC 1468, for ISO-2022-JP), so a run of them cannot be cut between words.
bool IsStateful(const QString& ACharSet)
{
    return ACharSet.startsWith(u"ISO-2022", Qt::CaseInsensitive) ||
           ACharSet.compare(u"UTF-7", Qt::CaseInsensitive) == 0 ||
           ACharSet.startsWith(u"HZ", Qt::CaseInsensitive);
}

} // namespace

QString EncodeHeaderText(const QString& AText, const QString& ASpecials, QChar AHeaderEncoding,
                         const QString& ACharSet, int AFirstColumn)
{
    if (AText.isEmpty())
        return {};
    QString charSet = ACharSet;
    QByteArray bytes = HeaderTextToBytes(charSet, AText);
    if (!HoldsWholeText(charSet, AText, bytes)) {
        charSet = CharsetName(csrUTF8);
        bytes = AText.toUtf8();
    }
    if (AHeaderEncoding == u'8')
        return QString::fromLatin1(bytes);

    TByteSet plain = ByteRange(32, 126);
    if (HoldsDecodableEncodedWord(AText))
        plain['='] = false;
    const TByteSet specials = BytesOf(ASpecials);
    TEncodedText encoded =
        EncodeWords(bytes, charSet, plain, specials, AHeaderEncoding, AFirstColumn);
    if (encoded.Folded && IsStateful(charSet))
        encoded = EncodeWords(AText.toUtf8(), CharsetName(csrUTF8), plain, specials,
                              AHeaderEncoding, AFirstColumn);
    return QString::fromLatin1(encoded.Text);
}

QString EncodeAddressEntry(TCvEMailAddressItem& AItem, QChar AHeaderEncoding,
                           const QString& ACharSet, bool AUseAddressForName, int AFirstColumn)
{
    if (AUseAddressForName && AItem.Name().isEmpty())
        AItem.SetName(AItem.Address());
    if (AItem.Name().isEmpty())
        return AItem.Address();
    const QString name =
        NeedsEncoding(AItem.Name())
            ? EncodeHeaderText(AItem.Name(), QString::fromUtf16(CvAddressNameSpecials),
                               AHeaderEncoding, ACharSet, AFirstColumn)
            : QuotedName(AItem.Name());
    return QStringLiteral("%1 <%2>").arg(name, AItem.Address());
}

QString EncodeAddressList(TCvEMailAddressList& AList, QChar AHeaderEncoding,
                          const QString& ACharSet, bool AUseAddressForName, int AFirstColumn)
{
    QStringList entries;
    for (int i = 0; i < AList.Count(); ++i)
        entries += EncodeAddressEntry(*AList.Items(i), AHeaderEncoding, ACharSet,
                                      AUseAddressForName, i == 0 ? AFirstColumn : 0);
    return entries.join(QStringLiteral(", "));
}
