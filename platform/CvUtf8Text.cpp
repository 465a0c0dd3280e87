/*
 * Uses the plain Qt conversion unless the bytes start with EF BB BF, which needs a decoder told to
 * keep it.
 */
#include "platform/CvUtf8Text.h"

#include <QStringDecoder>

QString CvUtf8Text(QByteArrayView ABytes)
{
    if (!ABytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(ABytes);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(ABytes);
}
