#pragma once
// Small text, path and version helpers used by the main window.
// Paths use "/" as separator. Nothing here throws except where noted; inputs are the
// user's own (settings, file names) and are treated as plain text.

#include <QByteArray>
#include <QString>

// Base64 of raw bytes without "=" padding (settings store binary values this way).
QByteArray ByteStringToBase64(const QByteArray& AValue);
// Inverse of ByteStringToBase64; decoding stops at the first character outside the alphabet,
// so padding or trailing garbage is ignored rather than rejected.
QByteArray Base64ToByteString(const QByteArray& AValue);

// Decimal text of AValue, left-padded with "0" to at least AWidth characters.
QString IntToStrPadded(int AWidth, qint64 AValue);

// 1-based position of AFind in AText at or after AStartPos; 0 when not found.
int PosFrom(const QString& AFind, const QString& AText, bool AIgnoreCase, int AStartPos);
// 1-based position of the last occurrence of AFind in AText; 0 when not found.
int LastPos(const QString& AFind, const QString& AText, bool AIgnoreCase);
// Text as compared when case is ignored.
QString FoldCase(const QString& AText);

// APath with a trailing "/" added when it has none (an empty path stays empty).
QString AddTrailingBackslash(const QString& APath);
// AFileName with its extension replaced by AExt (AExt includes the dot, or is empty).
QString ReplaceFileExt(const QString& AFileName, const QString& AExt);
// Full path of AFileName in the program's folder under the per-user or common data folder,
// optionally creating that folder. Empty when the base folder is unknown.
QString SpecialFolderPath(const QString& AFileName, const QString& ASubFolder, bool APerUser,
                          bool ACreate);

// Reads the version note of an executable file; false when it has none.
bool ReadFileVersion(const QString& AFileName, quint16& VMajor, quint16& VMinor, quint16& VRelease,
                     quint16& VBuild);
// "major.minor.release.build" of the file, empty when it has no version.
QString FileVersionText(const QString& AFileName);
