#include "mailing/session/RecipientMessage.h"

#include <QFileInfo>

namespace {

// The first of a recipient's own files that cannot be read: that recipient is not sent to
// without it (a run fails it with the same words).
QString MissingPersonalAttachment(const QStringList& APaths)
{
    for (const QString& path : APaths) {
        const QFileInfo file(path);
        if (!file.isFile() || !file.isReadable())
            return QStringLiteral("Attachment not found: ") + path;
    }
    return {};
}

} // namespace

TRecipientMessage CvRecipientMessage(const TMailingSession& ASession, int AIndex)
{
    const TEntryList& list = ASession.Recipients();
    TRecipientMessage result;
    result.Index = AIndex;
    result.Entry = list.Entry(AIndex);
    const TMailMerge merge(ASession.MailJob(), ASession.BodyLines());
    result.Message = merge.For(result.Entry, list.Fields(AIndex));
    result.Problem = merge.Problem(list.Columns());
    if (result.Problem.isEmpty())
        result.Problem = MissingPersonalAttachment(result.Message.PersonalAttachments);
    return result;
}
