/*
 * Answers text, file-name and version calls with fixed results: FoldCase, AddTrailingBackslash and
 * ReplaceFileExt hand back their first argument unchanged, the others return an empty value, 0 or
 * false, and ReadFileVersion leaves its four reference arguments as they were.
 */
#include "app/TextHelpers.h"

QByteArray ByteStringToBase64(const QByteArray&)
{
    return {};
}
QByteArray Base64ToByteString(const QByteArray&)
{
    return {};
}
QString IntToStrPadded(int, qint64)
{
    return {};
}
int PosFrom(const QString&, const QString&, bool, int)
{
    return 0;
}
int LastPos(const QString&, const QString&, bool)
{
    return 0;
}
QString FoldCase(const QString& AText)
{
    return AText;
}
QString AddTrailingBackslash(const QString& APath)
{
    return APath;
}
QString ReplaceFileExt(const QString& AFileName, const QString&)
{
    return AFileName;
}
QString SpecialFolderPath(const QString&, const QString&, bool, bool)
{
    return {};
}
bool ReadFileVersion(const QString&, quint16&, quint16&, quint16&, quint16&)
{
    return false;
}
QString FileVersionText(const QString&)
{
    return {};
}
