// Header generation of TCvMessage: settles the message's form and fills LastGeneratedHeaders in
// a fixed order of header lines.

#include "coders/CvCharsetTable.h"
#include "coders/CvCoderHeader.h"
#include "coders/CvGlobalProtocols.h"
#include "message/CvMIMEBoundaryStrings.h"
#include "message/CvMessage.h"
#include "message/CvMessageEncoderList.h"
#include "message/CvMessageId.h"

#include <QRegularExpression>

namespace {

bool IsOneOf(const QString& AValue, std::initializer_list<const char16_t*> ANames)
{
    for (const char16_t* name : ANames)
        if (AValue.compare(QStringView(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The lines joined by ",", an item quoted (inner quotes doubled) when it holds a blank, a
// control character, a comma or a double quote; a single empty item gives "".
QString CommaText(const QStringList& ALines)
{
    if (ALines.size() == 1 && ALines.first().isEmpty())
        return QStringLiteral("\"\"");
    static const QRegularExpression needsQuotes(QStringLiteral("[\\x00-\\x20,\"]"));
    QStringList items;
    for (QString item : ALines) {
        if (item.contains(needsQuotes))
            item = u'"' + item.replace(u'"', QStringLiteral("\"\"")) + u'"';
        items += item;
    }
    return items.join(u',');
}

QString PriorityText(TCvMessagePriority APriority)
{
    switch (APriority) {
    case mpHighest:
    case mpHigh:
        return QStringLiteral("urgent");
    case mpLow:
    case mpLowest:
        return QStringLiteral("non-urgent");
    case mpNormal:
        break;
    }
    return {};
}

// Where a value starts on its header line: after the name, the colon and a blank.
int ValueColumn(const QString& AName)
{
    return int(AName.size()) + 2;
}

} // namespace

void TCvMessage::InitializeISO(QChar& VHeaderEncoding, QString& VCharSet)
{
    const int row = DefaultCharSetForLocale();
    VHeaderEncoding = u'B';
    VCharSet = CharsetName(row);
    if (row == csrISO88591)
        VHeaderEncoding = u'Q';
    else if (row == csrUnicode11)
        VCharSet = CharsetName(csrUTF8);
    DoInitializeISO(VHeaderEncoding, VCharSet);
}

void TCvMessage::ResolveEncoding()
{
    if (FEncoding == meDefault)
        SetEncoding(FMessageParts.Count() > 0 ? meMIME : mePlainText);
}

void TCvMessage::RepairTransferEncodings()
{
    for (int i = 0; i < FMessageParts.Count(); ++i) {
        TCvMessagePart& part = FMessageParts.Items(i);
        const QString transfer = part.ContentTransfer();
        if (transfer.isEmpty())
            continue;
        if (FEncoding == meMIME && !IsOneOf(transfer, {u"7bit", u"8bit", u"binary", u"base64",
                                                       u"quoted-printable", u"binhex40"}))
            part.SetContentTransfer(QStringLiteral("base64"));
        else if (FEncoding == mePlainText && !IsOneOf(transfer, {u"UUE", u"XXE"}))
            part.SetContentTransfer(QStringLiteral("UUE"));
    }
    if (FMessageParts.Count() > 0 && !FContentTransferEncoding.isEmpty() &&
        !IsOneOf(FContentTransferEncoding, {u"7bit", u"8bit", u"binary"}))
        FContentTransferEncoding.clear();
}

void TCvMessage::SettleMimeForm()
{
    FMIMEBoundary.Clear();
    FMIMEBoundary.Push(TCvMIMEBoundaryStrings::GenerateBoundary(), -1);
    if (FContentType.isEmpty()) {
        const bool attachments = FMessageParts.AttachmentCount() > 0;
        if (FMessageParts.TextPartCount() > 1)
            SetContentType(attachments ? QStringLiteral("multipart/mixed")
                                       : QStringLiteral("multipart/alternative"));
        else
            SetContentType(attachments ? QStringLiteral("multipart/mixed")
                                       : QStringLiteral("text/plain"));
    }
    if (const TCvMessageEncoderInfo* info = FMessageParts.MessageEncoderInfo())
        info->InitializeHeaders(*this);
}

QString TCvMessage::ContentCharSet() const
{
    if (FCharSet.isEmpty() && IsMediaType(FContentType, QStringLiteral("text")))
        return QStringLiteral("us-ascii");
    return FCharSet;
}

void TCvMessage::SetContentHeaders()
{
    TCvHeaderList& h = FLastGeneratedHeaders;
    const QString contentType = QStringLiteral("Content-Type");
    const QString transfer = QStringLiteral("Content-Transfer-Encoding");
    if (FEncoding == meMIME && FIsMsgSinglePartMime) {
        // The part's own content lines follow the header instead.
        h.SetValue(QStringLiteral("MIME-Version"), QStringLiteral("1.0"));
        h.SetValue(contentType, QString());
        h.SetValue(transfer, QString());
        h.SetValue(QStringLiteral("Content-Disposition"), QString());
        return;
    }
    if (FEncoding != meMIME || !FContentType.isEmpty()) {
        h.SetValue(contentType, FContentType);
        // A multipart body has no text of its own: its parts declare their charsets.
        if (!IsMediaType(FContentType, QStringLiteral("multipart")))
            h.SetParam(contentType, QStringLiteral("charset"), ContentCharSet());
    }
    if (FEncoding == meMIME) {
        if (!FContentType.isEmpty() && FMessageParts.Count() > 0 &&
            !FMIMEBoundary.Boundary().isEmpty())
            h.SetParam(contentType, QStringLiteral("boundary"), FMIMEBoundary.Boundary());
        h.SetValue(QStringLiteral("MIME-Version"), QStringLiteral("1.0"));
    }
    h.SetValue(transfer, FContentTransferEncoding);
}

void TCvMessage::SetAddressHeaders(QChar AEncoding, const QString& ACharSet)
{
    TCvHeaderList& h = FLastGeneratedHeaders;
    const auto addresses = [&](const QString& AName, TCvEMailAddressList& AList) {
        h.SetValue(AName, EncodeAddressList(AList, AEncoding, ACharSet, false, ValueColumn(AName)));
    };
    const auto text = [&](const QString& AName, const QString& AText) {
        h.SetValue(AName, EncodeHeaderText(AText, {}, AEncoding, ACharSet, ValueColumn(AName)));
    };
    // An address without a name is written bare: a name that repeats the address is what spam
    // filters look for.
    addresses(QStringLiteral("From"), FFromList);
    text(QStringLiteral("Subject"), FSubject);
    addresses(QStringLiteral("To"), FRecipients);
    addresses(QStringLiteral("Cc"), FCCList);
    // Blind copies never travel in the header of a sent message.
    h.SetValue(QStringLiteral("Bcc"), QString());
    h.SetValue(QStringLiteral("Newsgroups"),
               FNewsGroups.isEmpty() ? QString() : CommaText(FNewsGroups));
}

QString TCvMessage::MessageIdDomain() const
{
    const QString sender = FSender.Address().trimmed();
    if (!sender.isEmpty() || FFromList.Count() == 0)
        return CvMessageIdDomain(sender);
    return CvMessageIdDomain(FFromList[0].Address());
}

void TCvMessage::SetTrailingHeaders(QChar AEncoding, const QString& ACharSet)
{
    TCvHeaderList& h = FLastGeneratedHeaders;
    h.SetValue(QStringLiteral("Sender"), FSender.Text());
    const QString replyTo = QStringLiteral("Reply-To");
    h.SetValue(replyTo,
               EncodeAddressList(FReplyTo, AEncoding, ACharSet, false, ValueColumn(replyTo)));
    const QString organization = QStringLiteral("Organization");
    h.SetValue(organization,
               EncodeHeaderText(FOrganization, {}, AEncoding, ACharSet, ValueColumn(organization)));
    const QString receipt = EncodeAddressEntry(FReceiptRecipient, AEncoding, ACharSet, false);
    h.SetValue(QStringLiteral("Disposition-Notification-To"), receipt);
    h.SetValue(QStringLiteral("Return-Receipt-To"), receipt);
    h.SetValue(QStringLiteral("References"), FReferences);
    h.SetValue(QStringLiteral("Date"),
               DateTimeToInternetText(UseNowForDate() ? QDateTime::currentDateTime() : FDate));
    h.SetValue(QStringLiteral("Priority"), PriorityText(FPriority));
    h.SetValue(QStringLiteral("X-Priority"),
               FPriority == mpNormal ? QString() : QString::number(int(FPriority) + 1));
    // Many relays add no Message-ID for a submitting client, and receivers refuse or score mail
    // without one. The id is kept, so a message written twice (measured, then sent) keeps it.
    // An id among the extra lines is the message's own: a message has only one.
    const QString messageId = QStringLiteral("Message-ID");
    if (FExtraHeaders.Values(messageId).isEmpty()) {
        if (FMsgId.isEmpty())
            FMsgId = CvNewMessageId(MessageIdDomain());
        h.SetValue(messageId, FMsgId);
    } else {
        h.SetValue(messageId, QString());
    }
    if (FExtraHeaders.Count() > 0)
        h.AddStrings(FExtraHeaders);
    // Only an explicit reply reference: a message is never a reply to itself.
    if (const QString inReplyTo = InReplyTo(); !inReplyTo.isEmpty())
        h.SetValue(QStringLiteral("In-Reply-To"), inReplyTo);
}

void TCvMessage::GenerateHeader()
{
    FMessageParts.CountParts();
    ResolveEncoding();
    RepairTransferEncodings();
    if (FEncoding == meMIME)
        SettleMimeForm();
    QChar encoding;
    QString charSet;
    InitializeISO(encoding, charSet);
    FLastGeneratedHeaders.AssignLines(FHeaders);
    FIsMsgSinglePartMime = FEncoding == meMIME && FMessageParts.Count() == 1 && IsBodyEmpty();

    SetAddressHeaders(encoding, charSet);
    SetContentHeaders();
    SetTrailingHeaders(encoding, charSet);
}
