#include "mapi/CvMailProgramErrorOutput.h"

namespace {

bool IsContinuationByte(char AByte)
{
    return (uchar(AByte) & 0xC0) == 0x80;
}

// The length a UTF-8 sequence announces in its first byte; 1 for anything else.
qsizetype SequenceLength(char AByte)
{
    const uchar lead = uchar(AByte);
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Without a character that the cut at the limit left incomplete, which would read as U+FFFD.
QByteArrayView WithoutCutCharacter(QByteArrayView ABytes)
{
    qsizetype start = ABytes.size();
    while (start > 0 && ABytes.size() - start < 3 && IsContinuationByte(ABytes[start - 1]))
        --start;
    if (start == 0)
        return ABytes;
    const qsizetype lead = start - 1;
    return SequenceLength(ABytes[lead]) > ABytes.size() - lead ? ABytes.first(lead) : ABytes;
}

} // namespace

void TCvMailProgramErrorOutput::Add(QByteArrayView ABytes)
{
    const qsizetype room = Limit - FBytes.size();
    if (ABytes.size() > room)
        FCut = true;
    FBytes.append(ABytes.first(qMin(room, ABytes.size())));
}

QString TCvMailProgramErrorOutput::Text() const
{
    QString text = QString::fromUtf8(FCut ? WithoutCutCharacter(FBytes) : QByteArrayView(FBytes));
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u' ';
    }
    text = text.simplified();
    if (FCut)
        text += QStringLiteral(" \u2026");
    return text;
}
