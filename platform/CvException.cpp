/*
 * Stores the message a second time as UTF-8, so the pointer from what() lives with the object.
 */
#include "platform/CvException.h"

ECvException::ECvException(const QString& AMsg) : FMessage(AMsg), FWhat(AMsg.toUtf8()) {}

QString CvErrorText(const std::exception& AError)
{
    if (const auto* own = dynamic_cast<const ECvException*>(&AError))
        return own->Message();
    return QString::fromUtf8(AError.what());
}
