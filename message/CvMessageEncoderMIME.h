#pragma once
// Base64 message encoder: the whole source from its start, 57 bytes per line, so every line but
// the last holds 76 characters; each line ends with CR LF. An empty source writes nothing.
// Works in fixed buffers: the memory used does not grow with the size of the source.

#include "message/CvMessageEncoder.h"

class TCvMessageEncoderMIME : public TCvMessageEncoder {
public:
    using TCvMessageEncoder::Encode;
    void Encode(QIODevice& ASrc, QIODevice& ADest) override;
    // The bytes Encode writes for a source of ASize bytes.
    static qint64 EncodedSize(qint64 ASize);
};
