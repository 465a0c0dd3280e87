/*
 * Converts SMTP DATA text in one pass, writing straight into the grown output buffer.
 */
#include "mapi/CvMailProgramText.h"

void TCvMailProgramText::Convert(QByteArrayView APiece, QByteArray& VOut)
{
    const qsizetype start = VOut.size();
    VOut.resize(start + APiece.size()); // the result is never longer
    char* out = VOut.data() + start;
    for (const char c : APiece) {
        if (c == '\r')
            continue;
        if (!(FLineStart && c == '.'))
            *out++ = c;
        // A dropped "." clears this as well, so "..a" at a line start becomes ".a".
        FLineStart = c == '\n';
    }
    VOut.truncate(out - VOut.constData());
}

QByteArray CvMailProgramText(const QByteArray& AMessageText)
{
    QByteArray text;
    TCvMailProgramText().Convert(AMessageText, text);
    return text;
}
