#pragma once
// The RFC 3463 enhanced status code of an SMTP reply ("2.1.0").

#include "platform/CvException.h"

#include <QString>
#include <QStringList>

CV_DECLARE_EXCEPTION(ECvSMTPReply, ECvException)
CV_DECLARE_EXCEPTION(ECvSMTPReplyInvalidReplyString, ECvSMTPReply)
CV_DECLARE_EXCEPTION(ECvSMTPReplyInvalidClass, ECvSMTPReply)

// True for a blank text, and for a text whose first word is class.subject.details with a class
// beginning with 2, 4 or 5 and whole-number subject and details.
bool IsEnhancedCodeText(const QString& AText);

class TCvSMTPEnhancedCode {
public:
    quint32 StatusClass() const { return FStatusClass; }
    // Only 2, 4 or 5; otherwise ECvSMTPReplyInvalidClass "Invalid Reply Class.", unchanged.
    void SetStatusClass(quint32 AValue);
    quint32 Subject() const { return FSubject; }
    void SetSubject(quint32 AValue) { FSubject = AValue; }
    quint32 Details() const { return FDetails; }
    void SetDetails(quint32 AValue) { FDetails = AValue; }
    bool Available() const { return FAvailable; }
    // Becoming available resets the numbers to 2.0.0.
    void SetAvailable(bool AValue);

    // Empty when not available, else "2.1.0".
    QString ReplyAsStr() const;
    // ECvSMTPReplyInvalidReplyString "Invalid Reply String." unless IsEnhancedCodeText; a blank
    // text makes the code not available.
    void SetReplyAsStr(const QString& AText);

private:
    quint32 FStatusClass = 2;
    quint32 FSubject = 0;
    quint32 FDetails = 0;
    bool FAvailable = false;
};
