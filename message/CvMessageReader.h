#pragma once
// Reading a written message back, for showing it as a mail reader would: the header fields a
// reader shows, the text body, and each attachment's name and size, taken from the bytes the
// writer produced (a ".eml" file: the text after DATA without its dot-stuffing). It only reads:
// what it shows is what was written, not a second rendering of the message model.
//
// Input is untrusted (any bytes): nothing throws, and what cannot be parsed is shown as it
// stands. Header fields are unfolded (RFC 5322, 2.2.3: the line breaks are removed) and their
// encoded-words decoded (RFC 2047); From and To are read as address lists with each display
// name decoded. The body is the first "text/plain" part that is no attachment (the message
// itself when it has no parts), decoded from its transfer encoding (quoted-printable, base64)
// and its charset, with "\n" line ends. Every other leaf part is an attachment: its file name
// (Content-Disposition's "filename" with the RFC 2231 forms, else Content-Type's "name") and the
// size of its decoded content. The HTML form is the first "text/html" part that is no attachment,
// decoded the same way. A part with a Content-ID inside a "multipart/related" (and no
// "Content-Disposition: attachment") is an inline part of the HTML, which names it as
// "cid:<Content-ID>" (RFC 2392): it is kept with its decoded bytes, not listed as an attachment.
// The other alternatives of a "multipart/alternative" are left out, and parts nested deeper
// than MaxDepth are not looked into. What is kept of inline parts is bounded (MaxInlineParts,
// MaxInlineBytes in all): a part past the bound is neither kept nor listed.
// Any thread; nothing is shared.

#include <QByteArray>
#include <QList>
#include <QString>

struct TCvReadAddress {
    QString Name; // decoded display name; empty when there is none
    QString Address;
    // "Name <address>", the name quoted when it holds a special character (RFC 5322, 3.2.3),
    // or the bare address.
    QString Text() const;
};

struct TCvReadAttachment {
    QString FileName;    // empty when the part names none
    QString ContentType; // its main value in lower case
    qint64 Size = 0;     // of the decoded content
};

// A part the HTML shows inline.
struct TCvReadInlinePart {
    QString ContentID;   // without its angle brackets
    QString ContentType; // its main value in lower case
    QByteArray Data;     // decoded from its transfer encoding
};

struct TCvReadMessage {
    QList<TCvReadAddress> From;
    QList<TCvReadAddress> To;
    QString Subject;
    QString Date;        // as written
    QString Body;        // decoded text, "\n" line ends
    QString BodyCharset; // as declared; empty when the message declares none
    QString Html;        // decoded text of the HTML form; null when there is none
    QList<TCvReadInlinePart> InlineParts;
    QList<TCvReadAttachment> Attachments;

    // The addresses' Text joined with ", ".
    static QString Joined(const QList<TCvReadAddress>& AAddresses);
};

constexpr int CvMessageReaderMaxDepth = 32;
constexpr int CvMessageReaderMaxInlineParts = 256;
constexpr qsizetype CvMessageReaderMaxInlineBytes = 32 * 1024 * 1024;

TCvReadMessage CvReadMessage(const QByteArray& AMessage);
