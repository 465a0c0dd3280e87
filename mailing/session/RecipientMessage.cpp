#include "mailing/session/RecipientMessage.h"

#include "mailing/delivery/PersonalAttachments.h"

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
    return result;
}
