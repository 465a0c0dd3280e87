/*
 * Delegates to a temporary quoted-printable coder; the -1 sets no byte limit.
 */
#include "message/CvMessageEncoderQuotedPrintable.h"

#include "coders/CvCoderQuotedPrintable.h"

void TCvMessageEncoderQuotedPrintable::Encode(QIODevice& ASrc, QIODevice& ADest)
{
    TCvEncoderQuotedPrintable().Encode(ASrc, ADest, -1);
}
