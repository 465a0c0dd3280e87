#include "mailing/session/RecipientMessage.h"

#include "mailing/delivery/PersonalAttachments.h"
#include "mailing/job/AttachmentCheck.h"
#include "mailing/job/BodyImages.h"

namespace {

// The recipient's first own file or local image that is not there, at a glance
// (AttachmentCheck.h: the window asks); one whose file system does not answer yet is left to
// the delivery, which looks again within the full bound.
QString MissingFile(const TMergedMessage& AMessage)
{
    const QStringList& attachments = AMessage.PersonalAttachments;
    QStringList paths = attachments;
    for (const TBodyImage& image : CvBodyImages(AMessage.Mail, AMessage.Body)) {
        if (image.Path.isEmpty())
            return CvImageNotFoundText(image.Written);
        paths << image.Path;
    }
    const QStringList missing = CvCheckAttachments(paths).Missing;
    if (missing.isEmpty())
        return QString();
    return paths.indexOf(missing.first()) < attachments.size()
               ? CvAttachmentNotFoundText(missing.first())
               : CvImageNotFoundText(missing.first());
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
        result.Problem = MissingFile(result.Message);
    return result;
}
