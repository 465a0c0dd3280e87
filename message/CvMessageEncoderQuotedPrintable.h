#pragma once
// Quoted-printable message encoder: the whole source from its current position, every output
// line ending in CR LF; a "." that would begin a line is escaped, so the output needs no
// dot-stuffing.

#include "message/CvMessageEncoder.h"

class TCvMessageEncoderQuotedPrintable : public TCvMessageEncoder {
public:
    using TCvMessageEncoder::Encode;
    void Encode(QIODevice& ASrc, QIODevice& ADest) override;
};
