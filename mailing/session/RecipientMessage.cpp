#include "mailing/session/RecipientMessage.h"

#include "mailing/delivery/PersonalAttachments.h"
#include "mailing/job/AttachmentCheck.h"
#include "mailing/job/BodyImages.h"

namespace {

// The body's first local image that is not there, at a glance (AttachmentCheck.h: the window
// asks); one whose file system does not answer yet is left to the delivery.
QString MissingImage(const TMergedMessage& AMessage)
{
    const QList<TBodyImage> images = CvBodyImages(AMessage.Mail, AMessage.Body);
    QStringList paths;
    for (const TBodyImage& image : images) {
        if (image.Path.isEmpty())
            return CvImageNotFoundText(image.Written);
        paths << image.Path;
    }
    const QStringList missing = CvCheckAttachments(paths).Missing;
    return missing.isEmpty() ? QString() : CvImageNotFoundText(missing.first());
}

} // namespace

TRecipientMessage CvRecipientMessage(const TMailingSession& ASession, int AIndex)
{
    const TEntryList& list = ASession.Recipients();
    TRecipientMessage result;
    result.Index = AIndex;
    result.Entry = list.Entry(AIndex);
    result.Message =
        TMailMerge(ASession.MailJob(), ASession.BodyLines()).For(result.Entry, list.Fields(AIndex));
    result.Problem = ASession.TemplateProblem();
    // The run fails such a recipient with the same words before any route runs.
    if (result.Problem.isEmpty())
        if (const auto missing = CvMissingPersonalAttachment(result.Message.PersonalAttachments))
            result.Problem = missing->Reason;
    if (result.Problem.isEmpty())
        result.Problem = MissingImage(result.Message);
    return result;
}
