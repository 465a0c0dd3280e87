#pragma once
// Quoted-printable back to bytes: the body form of RFC 2045 (6.7) and the "Q" form of RFC 2047
// encoded-words, where "_" stands for a blank.
//
// Input is untrusted (a message from anywhere): any bytes are accepted and nothing throws. "="
// and two hexadecimal digits (either case) become that byte; an "=" that ends a line is a soft
// line break and goes with its line end; blanks and tabs before a line end are transport padding
// and dropped; "==" is one "=" and any other "=" stays as it is, as Python's quopri reads them. A
// line end (CR LF, or a lone LF) comes out as CR LF, the canonical form of a text line end.

#include <QByteArray>

QByteArray CvDecodeQuotedPrintable(const QByteArray& AText);

// The encoded text of a "Q" encoded-word (it holds no line ends).
QByteArray CvDecodeQEncodedWord(const QByteArray& AText);
