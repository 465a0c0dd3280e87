#pragma once
// One e-mail as it is composed: address fields, subject, body lines, parts, raw and extra header
// lines, and the settings that steer the writer. GenerateHeader turns it into header lines
// (LastGeneratedHeaders); TCvMessageClient writes it.
//
// Every text here may come from users and templates; nothing is validated when it is set.
// Setters of list- and item-valued properties copy the given contents. Errors:
// SetAttachmentEncoding/SetEncoding throw ECvMessageEncoderNotFound for an unknown style;
// GenerateHeader passes on ECvHeaderEncodeError and ECvFailedToRetreiveTimeZoneInfo.

#include "coders/CvEMailAddress.h"
#include "message/CvHeaderList.h"
#include "message/CvMIMEBoundary.h"
#include "message/CvMessageParts.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

enum TCvMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };
enum TCvMessageEncoding { meDefault, meMIME, mePlainText };

// May change the encoded-word settings (letter and charset) of a message.
using TCvInitializeIsoEvent = std::function<void(QChar& VHeaderEncoding, QString& VCharSet)>;

class TCvMessage {
public:
    TCvMessage();
    TCvMessage(const TCvMessage&) = delete;
    TCvMessage& operator=(const TCvMessage&) = delete;
    virtual ~TCvMessage();

    virtual void Clear();
    void ClearHeader();
    void ClearBody();
    // Appends one raw line to Headers.
    void AddHeader(const QString& ALine) { FHeaders.Add(ALine); }

    // True when the body text holds nothing but tabs, line ends and spaces.
    bool IsBodyEmpty() const;
    // True when a body character has a code above 127.
    bool IsBodyEncodingRequired() const;

    // Fills LastGeneratedHeaders and settles the message's form.
    void GenerateHeader();
    // The encoded-word settings: "B" (or "Q" for ISO-8859-1) and the system's header charset,
    // then OnInitializeISO may change them.
    void InitializeISO(QChar& VHeaderEncoding, QString& VCharSet);

    // --- addresses ---
    TCvEMailAddressList& Recipients() { return FRecipients; }
    void SetRecipients(const TCvEMailAddressList& AValue) { FRecipients.Assign(AValue); }
    TCvEMailAddressList& CCList() { return FCCList; }
    void SetCCList(const TCvEMailAddressList& AValue) { FCCList.Assign(AValue); }
    TCvEMailAddressList& BccList() { return FBccList; }
    void SetBccList(const TCvEMailAddressList& AValue) { FBccList.Assign(AValue); }
    TCvEMailAddressList& FromList() { return FFromList; }
    void SetFromList(const TCvEMailAddressList& AValue) { FFromList.Assign(AValue); }
    // The first item of FromList; reading it on an empty list adds one empty item.
    TCvEMailAddressItem& From();
    void SetFrom(const TCvEMailAddressItem& AValue) { From().Assign(AValue); }
    TCvEMailAddressItem& Sender() { return FSender; }
    void SetSender(const TCvEMailAddressItem& AValue) { FSender.Assign(AValue); }
    TCvEMailAddressList& ReplyTo() { return FReplyTo; }
    void SetReplyTo(const TCvEMailAddressList& AValue) { FReplyTo.Assign(AValue); }
    TCvEMailAddressItem& ReceiptRecipient() { return FReceiptRecipient; }
    void SetReceiptRecipient(const TCvEMailAddressItem& AValue)
    {
        FReceiptRecipient.Assign(AValue);
    }

    // --- header texts ---
    QString Subject() const { return FSubject; }
    void SetSubject(const QString& AValue) { FSubject = AValue; }
    QString Organization() const { return FOrganization; }
    void SetOrganization(const QString& AValue) { FOrganization = AValue; }
    QString References() const { return FReferences; }
    void SetReferences(const QString& AValue) { FReferences = AValue; }
    // Stored and read with angle brackets ensured.
    QString InReplyTo() const;
    void SetInReplyTo(const QString& AValue);
    // The Message-ID; header generation makes one when it is empty (Clear empties it).
    QString MsgId() const { return FMsgId; }
    void SetMsgId(const QString& AValue);
    const QStringList& NewsGroups() const { return FNewsGroups; }
    void SetNewsGroups(const QStringList& AValue) { FNewsGroups = AValue; }

    // A null date-time stands for "no date": the current time is used when writing.
    QDateTime Date() const { return FDate; }
    void SetDate(const QDateTime& AValue) { FDate = AValue; }
    bool UseNowForDate() const { return !FDate.isValid(); }
    // true clears Date; false sets it to the current local time (when it was not set).
    void SetUseNowForDate(bool AValue);
    TCvMessagePriority Priority() const { return FPriority; }
    void SetPriority(TCvMessagePriority AValue) { FPriority = AValue; }

    // --- body and parts ---
    QStringList& Body() { return FBody; }
    const QStringList& Body() const { return FBody; }
    void SetBody(const QStringList& AValue) { FBody = AValue; }
    TCvMessageParts& MessageParts() { return FMessageParts; }
    const TCvMessageParts& MessageParts() const { return FMessageParts; }

    // --- form ---
    TCvMessageEncoding Encoding() const { return FEncoding; }
    // Also sets AttachmentEncoding: "MIME" for meMIME, "UUE" otherwise.
    void SetEncoding(TCvMessageEncoding AValue);
    QString AttachmentEncoding() const { return FMessageParts.AttachmentEncoding(); }
    void SetAttachmentEncoding(const QString& AValue)
    {
        FMessageParts.SetAttachmentEncoding(AValue);
    }
    QString ContentType() const { return FContentType; }
    // Moves a "charset" parameter into CharSet (us-ascii for a text type without one); an empty
    // value stores "text/plain" with CharSet "us-ascii". Set CharSet after ContentType.
    void SetContentType(const QString& AValue);
    QString CharSet() const { return FCharSet; }
    void SetCharSet(const QString& AValue) { FCharSet = AValue; }
    QString ContentTransferEncoding() const { return FContentTransferEncoding; }
    void SetContentTransferEncoding(const QString& AValue) { FContentTransferEncoding = AValue; }
    QString ContentDisposition() const { return FContentDisposition; }
    void SetContentDisposition(const QString& AValue) { FContentDisposition = AValue; }
    bool ConvertPreamble() const { return FConvertPreamble; }
    void SetConvertPreamble(bool AValue) { FConvertPreamble = AValue; }
    // Write Headers and Body as they are, without generation.
    bool NoEncode() const { return FNoEncode; }
    void SetNoEncode(bool AValue) { FNoEncode = AValue; }
    bool IsMsgSinglePartMime() const { return FIsMsgSinglePartMime; }
    void SetIsMsgSinglePartMime(bool AValue) { FIsMsgSinglePartMime = AValue; }

    // --- header lists ---
    TCvHeaderList& ExtraHeaders() { return FExtraHeaders; }
    void SetExtraHeaders(const TCvHeaderList& AValue) { FExtraHeaders.AssignLines(AValue); }
    TCvHeaderList& Headers() { return FHeaders; }
    void SetHeaders(const TCvHeaderList& AValue) { FHeaders.AssignLines(AValue); }
    const TCvHeaderList& LastGeneratedHeaders() const { return FLastGeneratedHeaders; }
    TCvMIMEBoundary& MIMEBoundary() { return FMIMEBoundary; }

    const TCvInitializeIsoEvent& OnInitializeISO() const { return FOnInitializeISO; }
    void SetOnInitializeISO(TCvInitializeIsoEvent AHandler) { FOnInitializeISO = AHandler; }

protected:
    // Fires OnInitializeISO when assigned.
    virtual void DoInitializeISO(QChar& VHeaderEncoding, QString& VCharSet);

private:
    void ResolveEncoding();
    void RepairTransferEncodings();
    void SettleMimeForm();
    void SetAddressHeaders(QChar AEncoding, const QString& ACharSet);
    void SetContentHeaders();
    void SetTrailingHeaders(QChar AEncoding, const QString& ACharSet);
    // The charset of the "Content-Type" line: CharSet, or us-ascii for a text type without one.
    QString ContentCharSet() const;
    // The domain of the Message-ID: the sender's, else the first From address's.
    QString MessageIdDomain() const;

    TCvEMailAddressList FRecipients;
    TCvEMailAddressList FCCList;
    TCvEMailAddressList FBccList;
    TCvEMailAddressList FFromList;
    TCvEMailAddressItem FSender;
    TCvEMailAddressList FReplyTo;
    TCvEMailAddressItem FReceiptRecipient;
    QString FSubject;
    QString FOrganization;
    QString FReferences;
    QString FInReplyTo;
    QString FMsgId;
    QStringList FNewsGroups;
    QDateTime FDate;
    TCvMessagePriority FPriority = mpNormal;
    QStringList FBody;
    TCvMessageParts FMessageParts;
    TCvMessageEncoding FEncoding = meDefault;
    QString FContentType;
    QString FCharSet;
    QString FContentTransferEncoding;
    QString FContentDisposition;
    bool FConvertPreamble = true;
    bool FNoEncode = false;
    bool FIsMsgSinglePartMime = false;
    TCvHeaderList FExtraHeaders{QuoteRFC822};
    TCvHeaderList FHeaders{QuoteRFC822};
    TCvHeaderList FLastGeneratedHeaders{QuoteRFC822};
    TCvMIMEBoundary FMIMEBoundary;
    TCvInitializeIsoEvent FOnInitializeISO;
};
