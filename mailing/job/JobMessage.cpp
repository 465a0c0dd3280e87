#include "mailing/job/JobMessage.h"

#include "mailing/job/BodyFormat.h"
#include "mailing/job/BodyImages.h"
#include "mailing/job/DeliveryAddresses.h"
#include "mailing/job/HtmlDocument.h"
#include "mailing/job/HtmlText.h"
#include "mailing/job/ListHeaders.h"
#include "mailing/job/MarkedValues.h"
#include "message/CvAlternativeBody.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageBodyForm.h"
#include "message/CvMessageId.h"
#include "platform/CvBoundedFile.h"
#include "platform/CvTextFile.h"

namespace {

QStringList ExistingAttachments(const TMailJob& AMail)
{
    QStringList paths;
    // A file system that stops answering holds the delivery no longer than a read may.
    for (const QString& path : AMail.Attachments())
        if (CvLookAtFile(path).Kind == TCvFileKind::Regular)
            paths << path;
    return paths;
}

// The plain-text and HTML forms of a Markdown or HTML body, with its local images inline.
void SetMarkupBody(TBodyFormat AFormat, const TMailJob& AMail, const QStringList& ABody,
                   bool AAttachmentsFollow, TCvMessage& VMsg)
{
    const QString source = ABody.join(u'\n');
    const QString sender = VMsg.From().Address();
    const TBodyHtml html = CvBodyHtml(AFormat, source, AMail.Value(QStringLiteral("html_folder")),
                                      CvMessageIdDomain(sender));
    const QStringList plain = AFormat == TBodyFormat::Markdown
                                  ? CvSplitLines(CvUnmarkedText(source))
                                  : CvHtmlToPlainText(html.PlainSource);
    const QStringList document =
        CvSplitLines(CvHtmlDocument(html.Fragment, AMail.Value(QStringLiteral("subject"))));
    CvSetAlternativeBody(VMsg, plain, document, CvInlineFiles(html.Images), AAttachmentsFollow);
}

} // namespace

void CvFillMessage(const TMailJob& AMail, const QStringList& ABody, TCvMessage& VMsg)
{
    const TDeliveryAddresses addresses = ReadDeliveryAddresses(AMail);
    VMsg.Clear();
    VMsg.SetRecipients(addresses.Recipients);
    // "From" gets the name and the address; MAIL FROM takes the address alone.
    VMsg.SetFrom(addresses.Sender);
    const QString subject = AMail.Value(QStringLiteral("subject"));
    VMsg.SetSubject(subject);
    CvAddListHeaders(AMail, VMsg);
    const QStringList attachments = ExistingAttachments(AMail);
    const TBodyFormat format = CvBodyFormatFromName(AMail.Value(QStringLiteral("format")));
    if (format == TBodyFormat::PlainText)
        VMsg.SetBody(ABody);
    else
        SetMarkupBody(format, AMail, ABody, !attachments.isEmpty(), VMsg);
    for (const QString& path : attachments)
        VMsg.MessageParts().AddPart<TCvAttachmentFile>(path);
    if (format == TBodyFormat::PlainText)
        CvUseTransparentBodyForm(VMsg);
}
