#include "mailing/session/MessagePreview.h"

#include "mailing/job/MessageFile.h"

#include <exception>

TMessagePreview CvPreviewMessage(const TRecipientMessage& AMessage)
{
    TMessagePreview preview;
    if (!AMessage.Problem.isEmpty()) {
        preview.Problem = AMessage.Problem;
        return preview;
    }
    try {
        const QByteArray bytes = CvMessageBytes(AMessage.Message.Mail, AMessage.Message.Body);
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        preview.Header = end < 0 ? bytes : bytes.left(end + 2);
        preview.Message = CvReadMessage(bytes);
    } catch (const std::exception& E) {
        preview.Problem = CvErrorText(E);
    }
    return preview;
}
