// The eMail tab: sender, subject and body mirrored with the session, the attachment list and the
// e-mail template files.
#include "app/u_main.h"

#include "mailing/job/MessageFile.h"
#include "mailing/job/TemplateFile.h"
#include "platform/CvException.h"
#include "platform/CvTextFile.h"
#include "platform/ui/CvUserInterface.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

namespace {

const QString TemplateFilter = QStringLiteral("Email templates (*.etmp)|*.etmp");
const QString AllFilesFilter = QStringLiteral("All Files (*.*)|*.*");
const QString MessageFilter = QStringLiteral("E-mail messages (*.eml)|*.eml");

} // namespace

void Tf_main::BindEMail()
{
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& AText) {
        if (!FShowing)
            FSession.SetSender(AText);
    });
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& AText) {
        if (!FShowing)
            FSession.SetSubject(AText);
    });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (FShowing)
            return;
        FShownBody = BodyText();
        FSession.SetBody(FShownBody);
    });
    connect(&FSession, &TMailingSession::EMailChanged, this, &Tf_main::ShowEMail);
    connect(&FSession.Attachments(), &TEntryList::Changed, this,
            &Tf_main::RefreshMissingAttachments);
}

void Tf_main::ShowEMail()
{
    const QScopedValueRollback<bool> Showing(FShowing, true);
    if (Edit1->text() != FSession.Sender())
        Edit1->setText(FSession.Sender());
    if (Edit2->text() != FSession.Subject())
        Edit2->setText(FSession.Subject());
    if (FShownBody != FSession.Body())
        SetBodyText(FSession.Body());
}

void Tf_main::Button5Click()
{
    const QString FileName = AskOpenFileName(TFileKind::Attachment, AllFilesFilter);
    TEntryList& Attachments = FSession.Attachments();
    if (FileName.isEmpty() || Attachments.Contains(FileName))
        return;
    Attachments.Add(FileName);
    Attachments.SwitchSortedOn();
    Attachments.MakeCurrentIfListed(FileName);
}

// A file on a file system that gives no answer within a glance is marked as such: the window
// does not wait for it (TAttachmentCheck).
void Tf_main::RefreshMissingAttachments()
{
    const TAttachmentCheck Check = FSession.CheckAttachments();
    QHash<QString, QString> Marks;
    for (const QString& Path : Check.Missing)
        Marks.insert(Path, QStringLiteral("This file no longer exists."));
    for (const QString& Path : Check.Unanswered)
        Marks.insert(Path, QStringLiteral("Its file system does not answer: the file cannot be "
                                          "read now."));
    FAttachmentsView.SetMarked(Marks);
}

void Tf_main::Button6Click()
{
    FSession.Attachments().RemoveRows(FAttachmentsView.SelectedRows());
}

void Tf_main::SaveemailtoFile1Click()
{
    const QString FileName = AskSaveFileName(TFileKind::Template, TemplateFilter);
    if (FileName.isEmpty())
        return;
    QString Body = FSession.Body();
    Body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    try {
        SaveTemplateFile(FileName, {FSession.Sender(), FSession.Subject(), Body,
                                    FSession.Attachments().Entries()});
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
    if (FSession.Recipients().Count() == 0) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("No recipients listed."));
        return;
    }
    const QString FileName = AskSaveFileName(TFileKind::Message, MessageFilter);
    if (FileName.isEmpty())
        return;
    TMailJob Mail = FSession.MailJob();
    Mail.SetValue(QStringLiteral("to"), FSession.Recipients().Entry(0));
    try {
        CvSaveMessageFile(FileName, Mail, FSession.BodyLines());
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
    FSession.SetSender(Template.Sender);
    FSession.SetSubject(Template.Subject);
    FSession.SetBody(Template.Body);
    TEntryList& Attachments = FSession.Attachments();
    Attachments.Clear();
    for (const QString& Path : Template.Attachments)
        Attachments.Add(Path);
    FUI.ShowMessage(TCvMessageKind::Information, QStringLiteral("File opened succesfully."));
}

void Tf_main::Clearemailfields1Click()
{
    FSession.ClearEMail();
    Edit1->setFocus();
}
