#include "mailing/job/JobMessage.h"

#include "mailing/job/DeliveryAddresses.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageBodyForm.h"
#include "platform/CvBoundedFile.h"

void CvFillMessage(const TMailJob& AMail, const QStringList& ABody, TCvMessage& VMsg)
{
    const TDeliveryAddresses addresses = ReadDeliveryAddresses(AMail);
    VMsg.Clear();
    VMsg.SetRecipients(addresses.Recipients);
    // "From" gets the name and the address; MAIL FROM takes the address alone.
    VMsg.SetFrom(addresses.Sender);
    VMsg.SetSubject(AMail.Value(QStringLiteral("subject")));
    VMsg.SetBody(ABody);
    // A file system that stops answering holds the delivery no longer than a read may.
    for (const QString& path : AMail.Attachments())
        if (CvLookAtFile(path).Kind == TCvFileKind::Regular)
            VMsg.MessageParts().AddPart<TCvAttachmentFile>(path);
    CvUseTransparentBodyForm(VMsg);
}
