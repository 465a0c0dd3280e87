#pragma once
// The message writer: turns a TCvMessage into the text sent after DATA (or stored by a mail
// program): the generated header lines, a blank line, and the body in plain or MIME form.
//
// The writer knows nothing of connections; it writes through MessageIOHandler(), which a
// subclass provides (the SMTP client returns its connection's handler, TCvMessageTextWriter a
// memory handler). Every line it writes ends in CR LF; body text lines are dot-stuffed (a line
// that begins with "." gets one more in front), header and boundary lines are not. No bare CR or
// LF reaches the handler: a line break inside a header value that is not a fold (CR LF followed by
// a space or tab) becomes a space, and a body line holding CR or LF is split into several lines.
// A plain body ends with its last line: no empty line is added after it.
//
// Attachments: an attachment without a media type gets the one its name and first bytes show
// (TCvAttachment::DetectContentType). Its file name goes into "name" (RFC 2047 words where
// needed, for older readers) and into the "filename" of Content-Disposition, in the RFC 2231
// form when it is not plain ASCII or its line would pass 78 columns.
//
// Errors: anything the handler, an attachment file (ECvException from OpenLoadStream), the header
// encoding (ECvHeaderEncodeError) or the time-zone query throws ends the write at once and passes
// through; what was already written stays written and nothing in the message is rolled back.
// The message is changed by writing (resolved Encoding, part defaults, a converted text part).

#include "platform/CvByteEncoding.h"
#include "platform/CvException.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>

class TCvIOHandler;
class TCvMessage;
class TCvMessagePart;
class TCvText;
class TCvAttachment;
class TCvMessageEncoder;

// An explicitly plain-text message with parts: this system writes parts only in MIME form.
CV_DECLARE_EXCEPTION(ECvPartsNeedMIME, ECvException)

class TCvMessageClient {
public:
    TCvMessageClient() = default;
    TCvMessageClient(const TCvMessageClient&) = delete;
    TCvMessageClient& operator=(const TCvMessageClient&) = delete;
    virtual ~TCvMessageClient() = default;

    // Writes one message; with AHeadersOnly only its header lines. Does not write the final "."
    // of the SMTP DATA phase.
    virtual void SendMsg(TCvMessage& AMsg, bool AHeadersOnly = false);
    // Generates the header (TCvMessage::GenerateHeader) and writes LastGeneratedHeaders.
    virtual void SendMsgHeader(TCvMessage& AMsg);
    // Writes the blank line after the header and the body with its parts.
    virtual void SendMsgBody(TCvMessage& AMsg);

protected:
    // Where every byte goes. Must stay valid for the whole SendMsg call.
    virtual TCvIOHandler& MessageIOHandler() = 0;
    // Whether text lines are dot-stuffed (SMTP DATA); a writer for a mail program turns it off.
    virtual bool DotStuffing() const { return true; }

    // One text part: its header lines, a blank line and its encoded body.
    void SendTextPart(TCvText& APart, QChar AHeaderEncoding, const QString& ACharSet);
    // One attachment: defaults, header lines, a blank line and its content.
    void SendAttachment(TCvAttachment& APart, QChar AHeaderEncoding, const QString& ACharSet);
    // Streams the attachment's content through AEncoder straight to the handler.
    virtual void SendAttachmentData(TCvAttachment& APart, TCvMessageEncoder& AEncoder);
    // Encodes the lines (each followed by CR LF, converted with AEncoding) with AEncoder and
    // writes the result as text lines.
    void SendEncodedLines(const QStringList& ALines, TCvMessageEncoder& AEncoder,
                          const TCvByteEncoding& AEncoding);

    // Line writers; see the contract above for what they do with CR and LF.
    void WriteHeaderLine(const QString& ALine);
    void WriteHeaderLines(const QStringList& ALines);
    void WriteTextLines(const QStringList& ALines, const TCvByteEncoding* AEncoding = nullptr);

private:
    void SendPartHeader(TCvMessagePart& APart, QChar AHeaderEncoding, const QString& ACharSet,
                        bool AWriteEmptyTransfer);
    void SendMimeBody(TCvMessage& AMsg, QChar AHeaderEncoding, const QString& ACharSet);
    // Writes the preamble (or converts the body into a text part); returns whether it converted.
    bool SendPreamble(TCvMessage& AMsg);
    // Closes boundaries until APart's parent is on top, then writes APart's boundary line.
    void SendBoundaryFor(TCvMessage& AMsg, const TCvMessagePart& APart, QString& VBoundary);
    void SendPart(TCvMessagePart& APart, QChar AHeaderEncoding, const QString& ACharSet);
    void SendRawAttachment(TCvAttachment& APart);
};

// A writer that composes into memory: for tests, the benchmark, and the mail-program route.
class TCvMessageTextWriter : public TCvMessageClient {
public:
    // With ADotStuffing the text is dot-stuffed like the SMTP DATA phase; without it, it is the
    // message as a mail program (sendmail) takes it on its input.
    explicit TCvMessageTextWriter(bool ADotStuffing = true);
    ~TCvMessageTextWriter() override;

    // The whole message text, every line ending in CR LF.
    QByteArray Compose(TCvMessage& AMsg);

protected:
    TCvIOHandler& MessageIOHandler() override;
    bool DotStuffing() const override { return FDotStuffing; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    bool FDotStuffing;
};

// TCvMessageTextWriter(ADotStuffing).Compose(AMsg).
QByteArray CvComposeMessage(TCvMessage& AMsg, bool ADotStuffing = true);
