// Reading messages back: any bytes are read as a message without failing, and the decoders it
// uses read what our encoders write: quoted-printable back to the input (line ends made CR LF),
// a header text encoded into encoded-words back to itself.
//
// Input: any bytes, read as a message, as a header value with parameters and as header text.
#include "FuzzSupport.h"

#include "coders/CvCoderHeader.h"
#include "coders/CvCoderQuotedPrintable.h"
#include "coders/CvDecoderQuotedPrintable.h"
#include "coders/CvHeaderDecoding.h"
#include "message/CvMessageReader.h"

namespace {

// The encoder's own rule for line ends: CR LF, lone LF and lone CR become CR LF.
QByteArray LineEndsAsCrLf(const QByteArray& AInput)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray input = FuzzBytes(AData, ASize);
    CvReadMessage(input);
    const QString text = FuzzText(AData, ASize);
    CvDecodeHeaderParam(text, QStringLiteral("filename"));

    const QByteArray encoded = TCvEncoderQuotedPrintable::EncodeBytes(input).toLatin1();
    FuzzCheck(CvDecodeQuotedPrintable(encoded) == LineEndsAsCrLf(input),
              "quoted-printable does not read back", QString::fromLatin1(encoded));

    // Header text without line breaks (a value's breaks become blanks before it is written). A
    // text holding "=?" may look like an encoded-word, which the encoder passes on as it is and
    // every reader (Python's too) then decodes: such texts do not round-trip.
    QString single = text;
    single.replace(u'\r', u' ').replace(u'\n', u' ');
    if (single.contains(QStringLiteral("=?")))
        return 0;
    const QString words = EncodeHeaderText(single, {}, u'B', QStringLiteral("UTF-8"));
    QString unfolded = words;
    unfolded.remove(QStringLiteral("\r\n"));
    FuzzCheck(CvDecodeHeaderText(unfolded) == single, "encoded-words do not read back", words);
    return 0;
}
