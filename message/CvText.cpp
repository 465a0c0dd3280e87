/*
 * Reduces inherited header values to their main part and detects text beyond ASCII.
 */
#include "message/CvText.h"

#include <algorithm>

QString TCvText::ContentType() const
{
    // The qualified call reaches the base getter; an unqualified one would call this override
    // again without end.
    return HeaderMainValue(TCvMessagePart::ContentType());
}

QString TCvText::ContentDisposition() const
{
    return HeaderMainValue(TCvMessagePart::ContentDisposition());
}

bool TCvText::IsBodyEncodingRequired() const
{
    return CvLinesNeedEncoding(FBody);
}

bool CvLinesNeedEncoding(const QStringList& ALines)
{
    return std::any_of(ALines.begin(), ALines.end(), [](const QString& ALine) {
        return std::any_of(ALine.begin(), ALine.end(), [](QChar c) { return c.unicode() > 127; });
    });
}
