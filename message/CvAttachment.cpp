#include "message/CvAttachment.h"

QString TCvAttachment::ContentType() const
{
    return HeaderMainValue(TCvMessagePart::ContentType());
}

QString TCvAttachment::ContentDisposition() const
{
    return HeaderMainValue(TCvMessagePart::ContentDisposition());
}
