#include "message/CvMessageEncoderMIME.h"

#include "coders/CvCoder3to4.h"
#include "platform/CvBoundedFile.h"
#include "platform/CvIOHandler.h"

namespace {

// A multiple of 3, so a full line needs no padding.
constexpr qsizetype BytesPerLine = 57;
constexpr qsizetype CharsPerLine = TCvEncoder3to4::EncodedLength(BytesPerLine) + 2; // with CR LF
// Lines encoded per read; the output of one batch just fits the writer's buffer.
constexpr qsizetype LinesPerBatch = TCvIOHandler::WriteBufferThreshold / CharsPerLine;

// Reads until ABuffer holds AMax bytes or the source is exhausted.
qsizetype ReadFull(QIODevice& ASrc, char* ABuffer, qsizetype AMax)
{
    qsizetype total = 0;
    while (total < AMax) {
        const qint64 n = ASrc.read(ABuffer + total, AMax - total);
        if (n < 0) {
            CvRethrowBoundedFailure(ASrc);
            throw ECvEncoderStreamError(
                QStringLiteral("Error reading attachment data: %1").arg(ASrc.errorString()));
        }
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

} // namespace

qint64 TCvMessageEncoderMIME::EncodedSize(qint64 ASize)
{
    // Rounds up, as a partial line also gets CR LF: 58 bytes give 80 characters and 2 line ends,
    // 84 in all.
    const qint64 lines = (ASize + BytesPerLine - 1) / BytesPerLine;
    return (ASize + 2) / 3 * 4 + 2 * lines;
}

void TCvMessageEncoderMIME::Encode(QIODevice& ASrc, QIODevice& ADest)
{
    // Sequential sources cannot be rewound and are read from where they stand.
    if (!ASrc.isSequential())
        ASrc.seek(0);
    char in[BytesPerLine * LinesPerBatch];
    char out[CharsPerLine * LinesPerBatch];
    for (;;) {
        const qsizetype n = ReadFull(ASrc, in, sizeof in);
        if (n == 0)
            break;
        char* d = out;
        for (qsizetype offset = 0; offset < n; offset += BytesPerLine) {
            d += TCvEncoder3to4::EncodeBlock(in + offset, std::min(BytesPerLine, n - offset), d);
            *d++ = '\r';
            *d++ = '\n';
        }
        if (ADest.write(out, d - out) != d - out)
            throw ECvEncoderStreamError(
                QStringLiteral("Error writing encoded data: %1").arg(ADest.errorString()));
        if (n < qsizetype(sizeof in))
            break;
    }
}
