#pragma once
// A server reply: a numeric code kept as text, and the text lines that came with it.
//
// Replies are filled from lines the server sent, which are untrusted: parsing never trusts a
// line's length or content, and a malformed code throws ECvException
// "Reply Code is not valid: %s" (leaving the reply cleared).

#include "platform/CvException.h"

#include <QString>
#include <QStringList>
#include <memory>

CV_DECLARE_EXCEPTION(ECvReplyError, ECvException)

class TCvReply {
public:
    TCvReply() = default;
    TCvReply(const TCvReply&) = default;
    TCvReply& operator=(const TCvReply&) = default;
    virtual ~TCvReply() = default;

    QString Code() const { return FCode; }
    // Unchanged text: nothing happens. Else the code must pass IsValidCode (or ECvException
    // "Reply Code is not valid: %s"); the reply is cleared and takes the new code.
    void SetCode(const QString& ACode);
    // The trimmed code as a whole number; 0 when blank or not a number.
    int NumericCode() const;
    void SetNumericCode(int ACode) { SetCode(QString::number(ACode)); }
    const QStringList& Text() const { return FText; }
    void SetText(const QStringList& AText) { FText = AText; }

    // The wire form of the reply.
    virtual QStringList FormattedReply() const { return QStringList(); }
    // Parses the lines of one complete reply (the last one being its end marker).
    virtual void SetFormattedReply(const QStringList& ALines) = 0;

    virtual bool IsValidCode(const QString& /*ACode*/) const { return true; }
    virtual void Clear();
    // Whether ALine ends a reply.
    virtual bool IsEndMarker(const QString& /*ALine*/) const { return false; }
    [[noreturn]] virtual void RaiseReplyError() const = 0;
    virtual bool ReplyExists() const { return !FCode.isEmpty(); }

    void SetReply(int ACode, const QString& AText) { SetReply(QString::number(ACode), AText); }
    // Sets the code, then the text split at its line breaks (CR LF, LF or CR).
    void SetReply(const QString& ACode, const QString& AText);

    // Text with every line followed by CR LF: the message of a reply error.
    QString TextAsMessage() const;

private:
    QString FCode;
    QStringList FText;
};

// Makes an empty reply of one reply class; a connection names its class by one of these.
using TCvReplyClass = std::unique_ptr<TCvReply> (*)();
