/*
 * Holds the state of one composed message and the setters that reach beyond a single field.
 * SetEncoding also changes the attachment encoding, and SetContentType may overwrite the charset,
 * so a caller wanting other values sets them afterwards. Clear resets through ClearHeader and
 * ClearBody, the latter dropping the parts together with the body lines.
 */
#include "message/CvMessage.h"

#include "coders/CvGlobalProtocols.h"

#include <algorithm>

// Clear is virtual, but called from here it runs this class's version, not an override.
TCvMessage::TCvMessage()
{
    // Encoding starts as meDefault without going through SetEncoding, which would make the
    // attachment encoding "UUE"; the parts collection starts with "MIME".
    Clear();
}

TCvMessage::~TCvMessage() = default;

void TCvMessage::Clear()
{
    ClearHeader();
    ClearBody();
}

void TCvMessage::ClearBody()
{
    FMessageParts.Clear();
    FBody.clear();
}

void TCvMessage::ClearHeader()
{
    FCCList.Clear();
    FBccList.Clear();
    FDate = QDateTime();
    FFromList.Clear();
    FNewsGroups.clear();
    FOrganization.clear();
    FReferences.clear();
    FReplyTo.Clear();
    FSubject.clear();
    FRecipients.Clear();
    FPriority = mpNormal;
    FReceiptRecipient.SetText(QString());
    FContentType.clear();
    FCharSet.clear();
    FContentTransferEncoding.clear();
    FContentDisposition.clear();
    FSender.SetText(QString());
    FHeaders.Clear();
    FExtraHeaders.Clear();
    FMIMEBoundary.Clear();
    FMsgId.clear();
    FLastGeneratedHeaders.Clear();
    FEncoding = meDefault;
    FConvertPreamble = true;
    FIsMsgSinglePartMime = false;
}

bool TCvMessage::IsBodyEmpty() const
{
    // A body without lines, or with only empty ones, also counts as empty.
    return std::all_of(FBody.begin(), FBody.end(), [](const QString& ALine) {
        return std::all_of(ALine.begin(), ALine.end(), [](QChar c) {
            return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
        });
    });
}

bool TCvMessage::IsBodyEncodingRequired() const
{
    return std::any_of(FBody.begin(), FBody.end(), [](const QString& ALine) {
        return std::any_of(ALine.begin(), ALine.end(), [](QChar c) { return c.unicode() > 127; });
    });
}

TCvEMailAddressItem& TCvMessage::From()
{
    if (FFromList.Count() == 0)
        FFromList.Add();
    return *FFromList.Items(0);
}

QString TCvMessage::InReplyTo() const
{
    return BracketMessageId(FInReplyTo);
}

void TCvMessage::SetInReplyTo(const QString& AValue)
{
    FInReplyTo = BracketMessageId(AValue);
}

void TCvMessage::SetMsgId(const QString& AValue)
{
    FMsgId = BracketMessageId(AValue);
}

void TCvMessage::SetUseNowForDate(bool AValue)
{
    // Without this return, passing false would overwrite a date already chosen with the current
    // time.
    if (AValue == UseNowForDate())
        return;
    FDate = AValue ? QDateTime() : QDateTime::currentDateTime();
}

void TCvMessage::SetEncoding(TCvMessageEncoding AValue)
{
    // Comes first because it may throw, in which case FEncoding keeps its old value.
    FMessageParts.SetAttachmentEncoding(AValue == meMIME ? QStringLiteral("MIME")
                                                         : QStringLiteral("UUE"));
    FEncoding = AValue;
}

void TCvMessage::SetContentType(const QString& AValue)
{
    if (AValue.isEmpty()) {
        FContentType = QStringLiteral("text/plain");
        FCharSet = QStringLiteral("us-ascii");
        return;
    }
    QString charSet;
    // "text/html; charset=utf-8" is split into "text/html" and "utf-8". A type such as "image/png"
    // without a charset leaves FCharSet as it was.
    FContentType = RemoveHeaderParam(AValue, QStringLiteral("charset"), charSet, QuoteMIME);
    if (charSet.isEmpty() && IsMediaType(FContentType, QStringLiteral("text")))
        charSet = QStringLiteral("us-ascii");
    if (!charSet.isEmpty())
        FCharSet = charSet;
}

void TCvMessage::DoInitializeISO(QChar& VHeaderEncoding, QString& VCharSet)
{
    // Calling an empty std::function would throw. The handler changes the caller's variables in
    // place.
    if (FOnInitializeISO)
        FOnInitializeISO(VHeaderEncoding, VCharSet);
}
