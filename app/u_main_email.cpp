// The eMail tab: sender, subject and body mirrored with the session, the attachment list and the
// e-mail template files.
#include "app/u_main.h"

#include "app/RecipientMessageSave.h"

#include "mailing/job/ListHeaders.h"
#include "mailing/job/TemplateFile.h"
#include "mailing/session/RecipientMessage.h"
#include "platform/CvException.h"
#include "platform/CvTextFile.h"
#include "platform/ui/CvUserInterface.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

namespace {

const QString TemplateFilter = QStringLiteral("Email templates (*.etmp)|*.etmp");
const QString AllFilesFilter = QStringLiteral("All Files (*.*)|*.*");
const QString MessageFilter = QStringLiteral("E-mail messages (*.eml)|*.eml");
const QString HtmlFilter = QStringLiteral("HTML files (*.html;*.htm)|*.html;*.htm");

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
    for (const auto& [Edit, Name] : ListHeaderEdits())
        connect(Edit, &QLineEdit::textChanged, this, [this, Name = Name](const QString& AText) {
            if (!FShowing)
                FSession.SetListHeader(Name, AText);
        });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (FShowing)
            return;
        FShownBody = BodyText();
        FSession.SetBody(FShownBody);
    });
    connect(ComboBodyFormat, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (!FShowing && AIndex >= 0)
            FSession.SetBodyFormat(TBodyFormat(AIndex));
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
    for (const auto& [Edit, Name] : ListHeaderEdits())
        if (Edit->text() != FSession.ListHeader(Name))
            Edit->setText(FSession.ListHeader(Name));
    if (FShownBody != FSession.Body())
        SetBodyText(FSession.Body());
    // The items are in the order of TBodyFormat.
    ComboBodyFormat->setCurrentIndex(int(FSession.BodyFormat()));
}

QList<std::pair<QLineEdit*, QString>> Tf_main::ListHeaderEdits() const
{
    return {{EditReplyTo, ListHeaderNames::ReplyTo},
            {EditUnsubscribeMail, ListHeaderNames::UnsubscribeMail},
            {EditUnsubscribeUrl, ListHeaderNames::UnsubscribeUrl}};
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
        SaveTemplateFile(FileName, TEMailTemplate{FSession.Sender(), FSession.Subject(), Body,
                                                  FSession.Attachments().Entries(),
                                                  CvListHeaderLines(FSession.MailJob()),
                                                  FSession.BodyFormat(), FSession.HtmlFolder()});
    } catch (const ECvException&) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("Failed to save file."));
        return;
    }
    FUI.ShowMessage(TCvMessageKind::Information, QStringLiteral("File saved succesfully."));
}

QString Tf_main::AskMessageFileName()
{
    return AskSaveFileName(TFileKind::Message, MessageFilter);
}

// The message the first recipient would get (personalised, as a run sends it), for a look in a
// mail reader before sending. A message that cannot go out says why in an error box; a sender
// or recipient that is not a valid address reaches the default error box with its reason.
void Tf_main::SaveMessageAs1Click()
{
    if (FSession.Recipients().Count() == 0) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("No recipients listed."));
        return;
    }
    SaveRecipientMessage(FUI, FSession, 0, [this] { return AskMessageFileName(); });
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
    for (const QString& Name : CvListHeaderNames())
        FSession.SetListHeader(Name, Template.ListHeaders.Value(Name));
    FSession.SetBodyFormat(Template.Format);
    FSession.SetHtmlFolder(Template.HtmlFolder);
    TEntryList& Attachments = FSession.Attachments();
    Attachments.Clear();
    for (const QString& Path : Template.Attachments)
        Attachments.Add(Path);
    FUI.ShowMessage(TCvMessageKind::Information, QStringLiteral("File opened succesfully."));
}

// An HTML file as the body (its bytes decoded as text files are: UTF-8, else windows-1252).
void Tf_main::LoadHtmlFromFile1Click()
{
    const QString FileName = AskOpenFileName(TFileKind::Template, HtmlFilter);
    if (FileName.isEmpty())
        return;
    QString Html;
    try {
        Html = CvLoadTextFile(FileName);
    } catch (const ECvException&) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("Failed to open file."));
        return;
    }
    FSession.SetBody(Html);
    FSession.SetBodyFormat(TBodyFormat::Html);
    // The HTML's relative image paths are read against its own folder.
    FSession.SetHtmlFolder(QFileInfo(FileName).absolutePath());
}

void Tf_main::Clearemailfields1Click()
{
    FSession.ClearEMail();
    Edit1->setFocus();
}
