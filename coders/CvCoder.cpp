#include "coders/CvCoder.h"

#include "platform/CvBoundedFile.h"

namespace {

const TCvByteEncoding& OrEightBit(const TCvByteEncoding* AByteEncoding)
{
    return AByteEncoding != nullptr ? *AByteEncoding : CvEightBitEncoding();
}

// One entry per line, lines ending at CR LF, LF or CR; a final line end adds no empty entry.
QStringList SplitLines(const QByteArray& ABytes)
{
    // Blank lines are kept: "a", CR LF, CR LF, "b" gives "a", an empty entry and "b".
    QStringList lines;
    const TCvByteEncoding& eightBit = CvEightBitEncoding();
    qsizetype start = 0;
    for (qsizetype i = 0; i < ABytes.size(); ++i) {
        const char c = ABytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(eightBit.GetString(ABytes.mid(start, i - start)));
        // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (c == '\r' && i + 1 < ABytes.size() && ABytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < ABytes.size())
        lines.append(eightBit.GetString(ABytes.mid(start)));
    return lines;
}

} // namespace

void CvOpenForReading(QBuffer& ABuffer, const QByteArray& AData)
{
    // The data must be set before opening, since QBuffer ignores setData while open; ABuffer must
    // therefore arrive closed.
    ABuffer.setData(AData);
    ABuffer.open(QIODevice::ReadOnly);
}

qint64 TCvEncoder::ReadSource(QIODevice& ASrcStream, char* ABuffer, qint64 AMax)
{
    qint64 filled = 0;
    while (filled < AMax) {
        const qint64 got = ASrcStream.read(ABuffer + filled, AMax - filled);
        if (got < 0) {
            CvRethrowBoundedFailure(ASrcStream);
            throw ECvEncoderStreamError(QStringLiteral("Failed to read the source stream: ") +
                                        ASrcStream.errorString());
        }
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

void TCvEncoder::WriteDest(QIODevice& ADestStream, const char* AData, qint64 ALength)
{
    // A partial write counts as a failure too; the rest is not retried.
    if (ADestStream.write(AData, ALength) != ALength)
        throw ECvEncoderStreamError(QStringLiteral("Failed to write the destination stream: ") +
                                    ADestStream.errorString());
}

QString TCvEncoder::Encode(QIODevice& ASrcStream, qint64 ABytes)
{
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    Encode(ASrcStream, encoded, ABytes);
    return CvEightBitEncoding().GetString(encoded.data());
}

void TCvEncoder::Encode(QIODevice& ASrcStream, QStringList& ADestStrings, qint64 ABytes)
{
    // Cleared before encoding, so an exception leaves the list empty rather than holding old
    // lines.
    ADestStrings.clear();
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    Encode(ASrcStream, encoded, ABytes);
    ADestStrings = SplitLines(encoded.data());
}

QString TCvEncoder::Encode(const QString& AIn, const TCvByteEncoding* AByteEncoding)
{
    if (AIn.isEmpty())
        return {};
    QBuffer source;
    // The temporary byte array may go away after this call, because the buffer holds its own
    // shared reference to the data.
    CvOpenForReading(source, OrEightBit(AByteEncoding).GetBytes(AIn));
    return Encode(source, -1);
}

void TCvEncoder::Encode(const QString& AIn, QStringList& ADestStrings,
                        const TCvByteEncoding* AByteEncoding)
{
    if (AIn.isEmpty()) {
        ADestStrings.clear();
        return;
    }
    QBuffer source;
    CvOpenForReading(source, OrEightBit(AByteEncoding).GetBytes(AIn));
    Encode(source, ADestStrings, -1);
}

void TCvEncoder::Encode(const QString& AIn, QIODevice& ADestStream,
                        const TCvByteEncoding* AByteEncoding)
{
    if (AIn.isEmpty())
        return;
    QBuffer source;
    CvOpenForReading(source, OrEightBit(AByteEncoding).GetBytes(AIn));
    Encode(source, ADestStream, -1);
}
