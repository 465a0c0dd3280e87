#pragma once
// A message whose text comes in two forms: a plain-text part and an HTML part, which readers
// choose between (RFC 2046, 5.1.4: multipart/alternative, the preferred form last). Files the
// HTML shows inline (its "cid:" images) go with the HTML part in a multipart/related part
// (RFC 2387), each with its Content-ID and "Content-Disposition: inline". The parts use the
// parts model's nesting: a multipart container part and the parent index of its members.
//
//   no files, no attachments:  multipart/alternative(text/plain, text/html)
//   with files:                multipart/alternative(text/plain,
//                                                    multipart/related(text/html, files...))
//   with attachments:          multipart/mixed(<the above>, attachments...)
//
// Text parts are UTF-8, in quoted-printable or base64, whichever is shorter, so no line on the
// wire passes 76 characters whatever the text's lines are. The inline files are read only when
// the message is written (TCvAttachmentFile). Never throws.

#include <QList>
#include <QString>
#include <QStringList>

class TCvMessage;

struct TCvInlineFile {
    QString Path;
    // Without angle brackets; "cid:<ContentID>" names the file in the HTML.
    QString ContentID;
};

// Replaces VMsg's body and parts with the two forms. With AAttachmentsFollow the message becomes
// multipart/mixed and the caller adds the attachments after these parts, at the top level
// (ParentPart -1).
void CvSetAlternativeBody(TCvMessage& VMsg, const QStringList& APlain, const QStringList& AHtml,
                          const QList<TCvInlineFile>& AFiles, bool AAttachmentsFollow);

// "quoted-printable" or "base64": the shorter encoding of the lines in UTF-8, each line ended by
// CR LF (quoted-printable when both are as long).
QString CvShorterTextTransfer(const QStringList& ALines);
