#include "app/RecipientMessageSave.h"

#include "mailing/job/MessageFile.h"
#include "mailing/session/RecipientMessage.h"
#include "platform/CvTextFile.h"
#include "platform/ui/CvUserInterface.h"

void SaveRecipientMessage(TCvUserInterface& AUI, const TMailingSession& ASession, int AIndex,
                          const std::function<QString()>& AAskFileName)
{
    const TRecipientMessage Message = CvRecipientMessage(ASession, AIndex);
    if (!Message.Problem.isEmpty()) {
        AUI.ShowMessage(TCvMessageKind::Error, Message.Problem);
        return;
    }
    const QString FileName = AAskFileName();
    if (FileName.isEmpty())
        return;
    try {
        CvSaveMessageFile(FileName, Message.Message.Mail, Message.Message.Body);
    } catch (const ECvFileError&) {
        AUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("Failed to save file."));
    }
}
