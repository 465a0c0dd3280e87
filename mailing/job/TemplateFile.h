#pragma once
// Defines TEMailTemplate.
// E-mail template files (".etmp"): name=value lines "sender", "subject", "reply_to",
// "unsubscribe_mail", "unsubscribe_url" (the last three only when set), "body" and "att0",
// "att1", ...; the body and the attachment paths are base64 of their UTF-8 bytes without
// padding (ByteStringToBase64), so line breaks and "=" survive. A Markdown or HTML body adds a
// line "format=markdown" or "format=html" (BodyFormat.h); a template without it is plain text,
// and a plain-text template is written without it, as before. The folder of the HTML file the
// body came from is a line "html_folder=" (base64 as the paths; only when known). The file is
// the user's input: unknown lines are ignored, missing names read as empty.

#include "mailing/job/BodyFormat.h"
#include "mailing/job/MailJob.h"

#include <QString>
#include <QStringList>

struct TEMailTemplate {
    QString Sender;
    QString Subject;
    QString Body; // lines joined by CR LF
    QStringList Attachments;
    TMailJob ListHeaders; // ListHeaders.h: Reply-To and the unsubscribe lines
    TBodyFormat Format = TBodyFormat::PlainText;
    QString HtmlFolder; // empty when unknown
};

QStringList TemplateFileLines(const TEMailTemplate& ATemplate);
TEMailTemplate TemplateFromLines(const QStringList& ALines);

// Throws ECvFileError when the file cannot be written or read.
void SaveTemplateFile(const QString& AFileName, const TEMailTemplate& ATemplate);
TEMailTemplate LoadTemplateFile(const QString& AFileName);
