#pragma once
// Reading and writing the user's text files (recipient lists, templates).
// Files are the user's own input: any bytes are accepted and decoded, never interpreted.
// The "ANSI code page" is UTF-8 here; bytes that are not valid UTF-8 are read as windows-1252.

#include "platform/CvException.h"

#include <QString>
#include <QStringList>

CV_DECLARE_EXCEPTION(ECvFileError, ECvException)

// Whole file as text. Byte-order marks: EF BB BF UTF-8, FF FE UTF-16LE, FE FF UTF-16BE; without
// one, UTF-8 when valid, else windows-1252. A NUL character ends the text.
// Throws ECvFileError("Cannot open file \"<name>\". <system reason>") when it cannot be read.
QString CvLoadTextFile(const QString& AFileName);
// Lines split at CR LF, lone LF and lone CR; a break at the very end adds no empty line.
QStringList CvSplitLines(const QString& AText);
// CvSplitLines(CvLoadTextFile(AFileName)); lines are taken whole, not trimmed.
QStringList CvLoadTextLines(const QString& AFileName);
// Writes UTF-8 without byte-order mark, every line followed by CR LF. Throws ECvFileError.
void CvSaveTextLines(const QString& AFileName, const QStringList& ALines);
