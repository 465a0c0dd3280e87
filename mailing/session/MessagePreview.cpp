#include "mailing/session/MessagePreview.h"

#include "mailing/job/MessageFile.h"

#include <exception>

namespace {

// The first AMax bytes of AMessage, cut after its last line end within them.
QByteArray BoundedSource(const QByteArray& AMessage, qsizetype AMax)
{
    if (AMessage.size() <= AMax)
        return AMessage;
    const qsizetype lineEnd = AMessage.lastIndexOf('\n', AMax - 1);
    return AMessage.first(lineEnd < 0 ? AMax : lineEnd + 1);
}

} // namespace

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
        preview.Source = BoundedSource(bytes, MessagePreviewSourceBytes);
        preview.SourceSize = bytes.size();
    } catch (const std::exception& E) {
        preview.Problem = CvErrorText(E);
    }
    return preview;
}
