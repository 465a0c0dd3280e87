#pragma once
// Reading and writing the user's text files (recipient lists, templates, settings).
// Files are the user's own input: any bytes are accepted and decoded, never interpreted.
// The "ANSI code page" is UTF-8 here; bytes that are not valid UTF-8 are read as windows-1252,
// so files written on older systems load undamaged.

#include "platform/CvException.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

CV_DECLARE_EXCEPTION(ECvFileError, ECvException)

// Bytes of a text file as text. Byte-order marks: EF BB BF UTF-8, FF FE UTF-16LE, FE FF UTF-16BE
// (the mark itself is dropped); without one, UTF-8 when valid, else windows-1252.
// NUL characters are kept. Never throws.
QString CvDecodeText(const QByteArray& ABytes);

// Whether ABytes are valid UTF-8 (the test CvDecodeText makes on bytes without a mark). Never
// throws.
bool CvIsUtf8(QByteArrayView ABytes);
// ABytes read as windows-1252 (CvDecodeText's reading of bytes that are no UTF-8). Never throws.
QString CvDecodeWindows1252(QByteArrayView ABytes);

// The text CvDecodeText gives, as UTF-8 (without a byte-order mark). Bytes that are UTF-8
// already come back as they are, without a decoded copy of the whole text in between, and
// UTF-16 or windows-1252 is converted a piece at a time, so a large file costs little more than
// its own size and its UTF-8 form. Never throws.
QByteArray CvDecodeTextToUtf8(QByteArray ABytes);

// Text as the bytes of a file: UTF-8 without byte-order mark, except for a text that begins with
// U+FEFF, which gets the UTF-8 mark first so that CvDecodeText gives the whole text back.
QByteArray CvEncodeText(const QString& AText);

// Whole file as bytes, as they are. Throws ECvFileError as CvLoadTextFile does.
QByteArray CvLoadFileBytes(const QString& AFileName);
// Whole file as text, decoded as CvDecodeText does; a NUL character ends the text.
// Throws ECvFileError("Cannot open file \"<name>\". <system reason>") when it cannot be opened,
// or "Cannot read file ..." when reading fails.
QString CvLoadTextFile(const QString& AFileName);
// Lines split at CR LF, lone LF and lone CR; a break at the very end adds no empty line.
QStringList CvSplitLines(const QString& AText);
// CvSplitLines(CvLoadTextFile(AFileName)); lines are taken whole, not trimmed.
QStringList CvLoadTextLines(const QString& AFileName);
// Writes the lines as CvEncodeText does, every line followed by CR LF. The file is replaced
// atomically where the folder allows it, so a failed write leaves the old content.
// Throws ECvFileError("Cannot write file \"<name>\". <system reason>").
void CvSaveTextLines(const QString& AFileName, const QStringList& ALines);
// ABytes as the whole file, replaced as CvSaveTextLines does; throws as it does.
void CvSaveFileBytes(const QString& AFileName, const QByteArray& ABytes);
