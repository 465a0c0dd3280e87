#pragma once
// Defines TCvEncoderQuotedPrintable.
// Quoted-printable (RFC 2045) of a whole source, line by line. Lines of the source end at CR LF,
// a lone LF or a lone CR; every output line ends with CR LF, also the last one. Blanks that end a
// line, "=", control and 8-bit bytes are written as "=XX"; a "." that would begin an output line
// is escaped too, so the output never needs dot-stuffing. Output lines hold at most 73
// characters: a soft line break "=" CR LF follows once 70 or more characters are on a line.

#include "coders/CvCoder.h"

class TCvEncoderQuotedPrintable : public TCvEncoder,
                                  public TCvEncoderClassForms<TCvEncoderQuotedPrintable> {
public:
    using TCvEncoder::Encode;
    // ABytes is not consulted: the encoder always reads to the end of the source.
    void Encode(QIODevice& ASrcStream, QIODevice& ADestStream, qint64 ABytes = -1) override;
};
