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

QStringList CvSplitLines(const QString& AText)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(AText.mid(start, i - start));
        if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < AText.size())
        lines.append(AText.mid(start));
    return lines;
}
