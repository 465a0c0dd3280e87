#pragma once
// Reading encoded header text back: bytes of a named charset, RFC 2047 encoded-words, and RFC
// 2231 parameter values (file names). The inverse of CvCoderHeader.h and of the writer's
// parameters, for showing a written message as a mail reader would.
//
// Input is untrusted (a message from anywhere): every text is accepted, nothing throws, and what
// cannot be decoded is kept as it stands.

#include <QByteArray>
#include <QString>

// ABytes in ACharSet, converted by the coder HeaderCoderList() picks for it. Without such a
// coder (an unknown or empty name) the bytes are read as UTF-8 when they are valid UTF-8, else
// as ISO-8859-1, so that no byte is lost.
QString CvDecodeCharsetBytes(const QString& ACharSet, const QByteArray& ABytes);

// AText (an unfolded header value) with every encoded-word "=?charset?B|Q?text?=" replaced by
// its text. Blanks between two encoded-words are dropped (RFC 2047, 6.2); consecutive words of
// one charset are decoded together, so a character split between two of them comes out whole.
// A language after "*" in the charset (RFC 2231, 5) is ignored.
QString CvDecodeHeaderText(const QString& AText);

// The value of the parameter AParam (case ignored) of a structured header value such as
// 'attachment; filename*=UTF-8''%C3%A4.pdf': the RFC 2231 forms first (AParam*, and the numbered
// sections AParam*0, AParam*1*, ... joined in order), else the plain parameter with its
// encoded-words decoded, as readers do for an older writer's "name". Empty when absent.
QString CvDecodeHeaderParam(const QString& AValue, const QString& AParam);
