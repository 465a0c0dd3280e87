// Base64 encoder: any bytes, encoded whole, in the 57-byte pieces the message writer uses, or
// through the text forms, decode back to themselves with a decoder of our own.
#include "Decoders.h"
#include "FuzzSupport.h"

#include "coders/CvCoderMIME.h"

namespace {

void CheckEncoding(const QString& AEncoded, const QByteArray& AExpected, const char* AWhat)
{
    FuzzCheck(AEncoded.size() == TCvEncoder3to4::EncodedLength(AExpected.size()),
              "base64 output has the wrong length", QString::fromLatin1(AWhat));
    const TFuzzDecoded decoded = FuzzDecodeBase64(AEncoded.toLatin1());
    FuzzCheck(decoded.Bytes.has_value(), "base64 output is not base64",
              QString::fromLatin1(AWhat) + u' ' + decoded.Why);
    FuzzCheck(*decoded.Bytes == AExpected, "base64 output decodes to other bytes",
              QString::fromLatin1(AWhat));
}

// Pieces of AChunk bytes from one source, as the message writer reads an attachment.
void CheckPieces(const QByteArray& AInput, qint64 AChunk)
{
    QBuffer source;
    CvOpenForReading(source, AInput);
    TCvEncoderMIME encoder;
    for (qsizetype at = 0; at < AInput.size(); at += AChunk) {
        const QString line = encoder.Encode(source, AChunk);
        CheckEncoding(line, AInput.mid(at, AChunk), "a piece of a stream");
    }
    FuzzCheck(encoder.Encode(source, AChunk).isEmpty(), "an exhausted source gave output");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray input = FuzzBytes(AData, ASize);
    CheckEncoding(TCvEncoderMIME::EncodeBytes(input), input, "EncodeBytes");
    CheckPieces(input, 57);
    if (!input.isEmpty())
        CheckPieces(input, 1 + static_cast<unsigned char>(input[0]) % 64);

    // A string through the 8-bit rule: each character of the Latin-1 text is its byte.
    CheckEncoding(TCvEncoderMIME::EncodeString(QString::fromLatin1(input)), input, "EncodeString");

    QByteArray block(TCvEncoder3to4::EncodedLength(input.size()), '\0');
    const qsizetype written =
        TCvEncoder3to4::EncodeBlock(input.constData(), input.size(), block.data());
    FuzzCheck(written == block.size(), "EncodeBlock reported another length");
    CheckEncoding(QString::fromLatin1(block), input, "EncodeBlock");
    return 0;
}
