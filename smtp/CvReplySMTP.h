#pragma once
// SMTP replies: the RFC 5321 form with the optional RFC 3463 enhanced status code after the
// separator ("250-2.1.0 Sender ok").

#include "smtp/CvReplyRFC.h"
#include "smtp/CvSMTPEnhancedCode.h"

// A refused SMTP reply: code, enhanced code (own copy) and the reply's text lines, each
// followed by CR LF, as message.
class ECvSMTPReplyError : public ECvReplyRFCError {
public:
    ECvSMTPReplyError(int AErrCode, const TCvSMTPEnhancedCode& AEnhanced,
                      const QString& AReplyMessage);
    const TCvSMTPEnhancedCode& EnhancedCode() const { return FEnhancedCode; }

private:
    TCvSMTPEnhancedCode FEnhancedCode;
};

class TCvReplySMTP : public TCvReplyRFC {
public:
    static std::unique_ptr<TCvReply> Create() { return std::make_unique<TCvReplySMTP>(); }

    const TCvSMTPEnhancedCode& EnhancedCode() const { return FEnhancedCode; }
    TCvSMTPEnhancedCode& EnhancedCode() { return FEnhancedCode; }
    void SetEnhancedCode(const TCvSMTPEnhancedCode& AValue) { FEnhancedCode = AValue; }

    QStringList FormattedReply() const override;
    void SetFormattedReply(const QStringList& ALines) override;
    [[noreturn]] void RaiseReplyError() const override;

    // SetReply, then the enhanced code from AEnhReply (which may throw
    // ECvSMTPReplyInvalidReplyString).
    void SetEnhReply(int ANumericCode, const QString& AEnhReply, const QString& AText);

private:
    TCvSMTPEnhancedCode FEnhancedCode;
};
