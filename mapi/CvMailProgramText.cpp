#include "mapi/CvMailProgramText.h"

QByteArray CvMailProgramText(const QByteArray& AMessageText)
{
    QByteArray text;
    text.reserve(AMessageText.size());
    bool lineStart = true;
    for (const char c : AMessageText) {
        if (c == '\r')
            continue;
        if (!(lineStart && c == '.'))
            text += c;
        lineStart = c == '\n';
    }
    return text;
}
