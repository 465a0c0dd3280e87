#include "mapi/CvMapiMessageReader.h"

#include "coders/CvMailbox.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageBodyForm.h"
#include "platform/CvBoundedFile.h"
#include "platform/CvByteEncoding.h"
#include "platform/CvTextFile.h"

namespace {

const QString SmtpAddressType = QStringLiteral("SMTP:");

// A null pointer gives an empty string, so callers need only test for emptiness.
QString AnsiText(const char* AText)
{
    return AText ? CvUtf8Encoding().GetString(QByteArray(AText)) : QString();
}

// The address text of a record, or false for an address type other than SMTP.
bool AddressText(const MapiRecipDesc& ARecip, QString& VText)
{
    const QString address = AnsiText(ARecip.lpszAddress);
    if (address.isEmpty()) {
        VText = AnsiText(ARecip.lpszName);
        return true;
    }
    if (!address.startsWith(SmtpAddressType, Qt::CaseInsensitive))
        return false;
    VText = address.mid(SmtpAddressType.size());
    return true;
}

// Null stands for a class that is no recipient class, MAPI_ORIG among them; the caller turns it
// into an error code.
TCvEMailAddressList* HeaderListFor(ULONG AClass, TCvMessage& VMessage)
{
    switch (AClass) {
    case MAPI_TO:
        return &VMessage.Recipients();
    case MAPI_CC:
        return &VMessage.CCList();
    case MAPI_BCC:
        return &VMessage.BccList();
    default:
        return nullptr;
    }
}

ULONG ReadRecipient(const MapiRecipDesc& ARecip, TCvMessage& VMessage,
                    TCvEMailAddressList& VRecipients)
{
    TCvEMailAddressList* headerList = HeaderListFor(ARecip.ulRecipClass, VMessage);
    if (!headerList)
        return MAPI_E_BAD_RECIPTYPE;
    QString text;
    if (!AddressText(ARecip, text))
        return MAPI_E_UNKNOWN_RECIPIENT;
    // Only valid envelope addresses: they end up on the program's command line and in its SMTP
    // commands.
    TCvEMailAddressList addresses;
    if (!CvParseMailboxList(text, addresses))
        return MAPI_E_UNKNOWN_RECIPIENT;
    // The header list decides where the address belongs in the message, the envelope list where
    // the mail goes, so both get every address of the record.
    headerList->AddItems(&addresses);
    VRecipients.AddItems(&addresses);
    return SUCCESS_SUCCESS;
}

ULONG ReadRecipients(const MapiMessage& AMessage, TCvMessage& VMessage,
                     TCvEMailAddressList& VRecipients)
{
    if (AMessage.nRecipCount == 0)
        return MAPI_E_INVALID_RECIPS;
    if (!AMessage.lpRecips)
        return MAPI_E_FAILURE;
    // SUCCESS_SUCCESS is 0, so the condition holds for error codes only; the first bad record
    // stops the loop.
    for (ULONG i = 0; i < AMessage.nRecipCount; ++i)
        if (const ULONG result = ReadRecipient(AMessage.lpRecips[i], VMessage, VRecipients))
            return result;
    return SUCCESS_SUCCESS;
}

// The originator is the From address and the envelope sender.
ULONG ReadOriginator(const MapiRecipDesc* AOriginator, TCvMessage& VMessage)
{
    if (!AOriginator)
        return SUCCESS_SUCCESS;
    const QString name = AnsiText(AOriginator->lpszName);
    QString text;
    // Unlike a recipient, an originator with another address type is not refused: its name is
    // tried as the address text.
    if (!AddressText(*AOriginator, text))
        text = name;
    // With nothing to parse the message keeps no From address, and the program is then run without
    // -f.
    if (text.trimmed().isEmpty())
        return SUCCESS_SUCCESS;
    TCvEMailAddressItem from;
    if (!CvParseMailbox(text, from))
        return MAPI_E_FAILURE;
    if (from.Name().isEmpty() && name != from.Address())
        from.SetName(name);
    VMessage.SetFrom(from);
    return SUCCESS_SUCCESS;
}

// Within the answer bound: a file system that stops answering holds a delivery no longer than
// a read of the file may (ECvFileNoAnswer).
bool IsReadableFile(const QString& APath)
{
    if (APath.isEmpty())
        return false;
    const TCvFileLook look = CvLookAtFile(APath);
    return look.Kind == TCvFileKind::Regular && look.Readable;
}

ULONG ReadFiles(const MapiMessage& AMessage, TCvMessage& VMessage)
{
    if (AMessage.nFileCount > 0 && !AMessage.lpFiles)
        return MAPI_E_FAILURE;
    for (ULONG i = 0; i < AMessage.nFileCount; ++i) {
        const MapiFileDesc& file = AMessage.lpFiles[i];
        const QString path = AnsiText(file.lpszPathName);
        if (!IsReadableFile(path))
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        TCvAttachmentFile& part = VMessage.MessageParts().AddPart<TCvAttachmentFile>(path);
        const QString name = AnsiText(file.lpszFileName);
        // Replaces the name the constructor took from the path, so "/tmp/x1.tmp" can be sent as
        // "report.pdf".
        if (!name.isEmpty())
            part.SetFileName(name);
    }
    return SUCCESS_SUCCESS;
}

} // namespace

ULONG CvReadMapiMessage(const MapiMessage& AMessage, TCvMessage& VMessage,
                        TCvEMailAddressList& VRecipients)
{
    VMessage.Clear();
    VRecipients.Clear();
    if (const ULONG result = ReadRecipients(AMessage, VMessage, VRecipients))
        return result;
    if (const ULONG result = ReadFiles(AMessage, VMessage))
        return result;
    if (const ULONG result = ReadOriginator(AMessage.lpOriginator, VMessage))
        return result;
    VMessage.SetSubject(AnsiText(AMessage.lpszSubject));
    VMessage.SetBody(CvSplitLines(AnsiText(AMessage.lpszNoteText)));
    CvUseTransparentBodyForm(VMessage);
    return SUCCESS_SUCCESS;
}
