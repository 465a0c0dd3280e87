// The eMail tab: the attachment list and the e-mail template files.
#include "app/u_main.h"

#include "mailing/job/MessageFile.h"
#include "mailing/job/TemplateFile.h"
#include "platform/CvException.h"
#include "platform/CvTextFile.h"
#include "platform/ui/CvUserInterface.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

const QString TemplateFilter = QStringLiteral("Email templates (*.etmp)|*.etmp");
const QString AllFilesFilter = QStringLiteral("All Files (*.*)|*.*");
const QString MessageFilter = QStringLiteral("E-mail messages (*.eml)|*.eml");

} // namespace

void Tf_main::Button5Click()
{
    const QString FileName = AskOpenFileName(TFileKind::Attachment, AllFilesFilter);
    if (FileName.isEmpty() || FAttachments.Contains(FileName))
        return;
    FAttachments.Add(FileName);
    FAttachments.SwitchSortedOn();
    FAttachments.MakeCurrentIfListed(FileName);
}

void Tf_main::RefreshMissingAttachments()
{
    QSet<QString> Missing;
    for (const QString& Path : FAttachments.Entries()) {
        if (!QFileInfo(Path).isFile())
            Missing << Path;
    }
    FAttachments.SetMarked(Missing, QStringLiteral("This file no longer exists."));
}

void Tf_main::Button6Click()
{
    FAttachments.RemoveSelected();
}

void Tf_main::SaveemailtoFile1Click()
{
    const QString FileName = AskSaveFileName(TFileKind::Template, TemplateFilter);
    if (FileName.isEmpty())
        return;
    QString Body = BodyText();
    Body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    try {
        SaveTemplateFile(FileName, {Edit1->text(), Edit2->text(), Body, FAttachments.Entries()});
    } catch (const ECvException&) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("Failed to save file."));
        return;
    }
    FUI.ShowMessage(TCvMessageKind::Information, QStringLiteral("File saved succesfully."));
}

// The message the first recipient would get, for a look in a mail reader before sending. A
// sender or recipient that is not a valid address reaches the default error box with its reason.
void Tf_main::SaveMessageAs1Click()
{
    if (FRecipients.Count() == 0) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("No recipients listed."));
        return;
    }
    QString FileName = AskSaveFileName(TFileKind::Message, MessageFilter);
    if (FileName.isEmpty())
        return;
    if (QFileInfo(FileName).suffix().isEmpty())
        FileName += QStringLiteral(".eml");
    TMailJob Mail;
    QStringList Body;
    BuildMailJob(Mail, Body);
    Mail.SetValue(QStringLiteral("to"), FRecipients.Entry(0));
    try {
        CvSaveMessageFile(FileName, Mail, Body);
    } catch (const ECvFileError&) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("Failed to save file."));
    }
}

void Tf_main::Loademailfromfile1Click()
{
    const QString FileName = AskOpenFileName(TFileKind::Template, TemplateFilter);
    if (FileName.isEmpty())
        return;
    TEMailTemplate Template;
    try {
        Template = LoadTemplateFile(FileName);
    } catch (const ECvException&) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("Failed to open file."));
        return;
    }
    Edit1->setText(Template.Sender);
    Edit2->setText(Template.Subject);
    SetBodyText(Template.Body);
    FAttachments.Clear();
    for (const QString& Path : Template.Attachments)
        FAttachments.Add(Path);
    RefreshMissingAttachments();
    FUI.ShowMessage(TCvMessageKind::Information, QStringLiteral("File opened succesfully."));
}

void Tf_main::Clearemailfields1Click()
{
    Edit1->clear();
    Edit2->clear();
    Memo1->clear();
    FAttachments.Clear();
    Edit1->setFocus();
}
