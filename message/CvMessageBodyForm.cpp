/*
 * Switches a message to UTF-8 when its body has a character above 127 or an overlong line, and
 * otherwise leaves it untouched.
 */
#include "message/CvMessageBodyForm.h"

#include "message/CvMessage.h"

#include <algorithm>

namespace {

bool HasOverlongLine(const QStringList& ALines)
{
    // Counts UTF-16 units before any encoding: 998 still passes, 999 does not.
    return std::any_of(ALines.begin(), ALines.end(),
                       [](const QString& ALine) { return ALine.size() > CvMaxMessageLineLength; });
}

} // namespace

bool CvUseTransparentBodyForm(TCvMessage& AMsg)
{
    if (!AMsg.IsBodyEncodingRequired() && !HasOverlongLine(AMsg.Body()))
        return false;
    if (AMsg.MessageParts().Count() == 0) {
        AMsg.SetEncoding(meMIME);
        AMsg.SetContentType(QStringLiteral("text/plain"));
        AMsg.SetContentTransferEncoding(QStringLiteral("quoted-printable"));
    }
    // After ContentType, which would reset it.
    AMsg.SetCharSet(QStringLiteral("utf-8"));
    return true;
}
