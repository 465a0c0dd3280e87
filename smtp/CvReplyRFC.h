#pragma once
// Replies of the three-digit form of RFC 5321: "250-first", "250 last".

#include "smtp/CvReply.h"

// A reply whose code was not among the accepted ones. The message is the reply's text lines,
// each followed by CR LF.
class ECvReplyRFCError : public ECvReplyError {
public:
    ECvReplyRFCError(int AErrorCode, const QString& AReplyMessage);
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

class TCvReplyRFC : public TCvReply {
public:
    static std::unique_ptr<TCvReply> Create() { return std::make_unique<TCvReplyRFC>(); }

    // Blank, or a whole number from 100 to 999.
    bool IsValidCode(const QString& ACode) const override;
    // Lines shorter than 4 characters, or with a blank as 4th character, end a reply.
    bool IsEndMarker(const QString& ALine) const override;
    bool ReplyExists() const override;
    QStringList FormattedReply() const override;
    void SetFormattedReply(const QStringList& ALines) override;
    [[noreturn]] void RaiseReplyError() const override;

protected:
    // The wire form with AInfix (an enhanced code and a blank, or nothing) after the
    // separator, and ABare for a reply without text lines.
    QStringList FormatLines(const QString& AInfix, const QString& ABare) const;
};
