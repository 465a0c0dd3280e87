/*
 * Runs the device form of Encode into a memory buffer and splits the result into lines.
 */
#include "message/CvMessageEncoder.h"

#include "platform/CvByteEncoding.h"

#include <QBuffer>

void TCvMessageEncoder::Encode(QIODevice& ASrc, QStringList& ADest)
{
    QBuffer encoded;
    encoded.open(QIODevice::ReadWrite);
    Encode(ASrc, encoded);
    ADest = CvSplitLines(CvEightBitEncoding().GetString(encoded.data()));
}
