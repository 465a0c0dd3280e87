#include "mailing/job/JobMessage.h"

#include "mailing/job/DeliveryAddresses.h"
#include "mailing/job/ListHeaders.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageBodyForm.h"

#include <QFileInfo>

void CvFillMessage(const TMailJob& AMail, const QStringList& ABody, TCvMessage& VMsg)
{
    const TDeliveryAddresses addresses = ReadDeliveryAddresses(AMail);
    VMsg.Clear();
    VMsg.SetRecipients(addresses.Recipients);
    // "From" gets the name and the address; MAIL FROM takes the address alone.
    VMsg.SetFrom(addresses.Sender);
    VMsg.SetSubject(AMail.Value(QStringLiteral("subject")));
    CvAddListHeaders(AMail, VMsg);
    VMsg.SetBody(ABody);
    for (const QString& path : AMail.Attachments())
        if (QFileInfo(path).isFile())
            VMsg.MessageParts().AddPart<TCvAttachmentFile>(path);
    CvUseTransparentBodyForm(VMsg);
}
