// Quoted-printable encoder: any bytes encode to lines of at most 73 characters ending in CR LF,
// never beginning with ".", that decode (with a decoder of our own) to the input with its line
// ends made CR LF and a final CR LF added where the input lacks one.
#include "Decoders.h"
#include "FuzzSupport.h"

#include "coders/CvCoderQuotedPrintable.h"

namespace {

// The input as the encoder defines its result: CR LF, lone LF and lone CR all become CR LF, and
// a last line without a line end gets one.
QByteArray Normalised(const QByteArray& AInput)
{
    QByteArray out;
    for (qsizetype i = 0; i < AInput.size(); ++i) {
        const char c = AInput[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < AInput.size() && AInput[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

void CheckEncoding(const QByteArray& AEncoded, const QByteArray& AInput, const char* AWhat)
{
    const TFuzzDecoded decoded = FuzzDecodeQuotedPrintable(AEncoded);
    FuzzCheck(decoded.Bytes.has_value(), "quoted-printable output breaks the rules",
              QString::fromLatin1(AWhat) + u' ' + decoded.Why);
    FuzzCheck(*decoded.Bytes == Normalised(AInput),
              "quoted-printable output decodes to other bytes", QString::fromLatin1(AWhat));
    for (const QByteArray& line : AEncoded.split('\n'))
        FuzzCheck(line.size() <= 74, "an output line is longer than 73 characters",
                  QString::fromLatin1(line));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray input = FuzzBytes(AData, ASize);
    CheckEncoding(TCvEncoderQuotedPrintable::EncodeBytes(input).toLatin1(), input, "EncodeBytes");

    // The message writer's form: one call from a stream into a stream.
    QBuffer source;
    CvOpenForReading(source, input);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    TCvEncoderQuotedPrintable encoder;
    encoder.Encode(source, dest, -1);
    CheckEncoding(dest.data(), input, "stream to stream");

    // The line-list form: one entry per output line.
    QStringList lines;
    TCvEncoderQuotedPrintable::EncodeBytes(input, lines);
    const QString joined =
        lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + "\r\n";
    FuzzCheck(joined.toLatin1() == dest.data(), "the line list differs from the stream output");
    return 0;
}
