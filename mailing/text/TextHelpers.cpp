#include "mailing/text/TextHelpers.h"

#include "platform/CvSpecialFolders.h"
#include "platform/CvVersionNote.h"

#include <QDir>

namespace {

constexpr char KBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr QChar KSeparator = u'/';

int Base64Value(char AChar)
{
    if (AChar >= 'A' && AChar <= 'Z')
        return AChar - 'A';
    if (AChar >= 'a' && AChar <= 'z')
        return AChar - 'a' + 26;
    if (AChar >= '0' && AChar <= '9')
        return AChar - '0' + 52;
    if (AChar == '+')
        return 62;
    if (AChar == '/')
        return 63;
    return -1;
}

// 0-based index of the first occurrence at or after AFrom, -1 when none.
qsizetype IndexFrom(const QString& AFind, const QString& AText, bool AIgnoreCase, qsizetype AFrom)
{
    if (AFind.isEmpty())
        return -1;
    if (AIgnoreCase)
        return FoldCase(AText).indexOf(FoldCase(AFind), AFrom);
    return AText.indexOf(AFind, AFrom);
}

} // namespace

QByteArray ByteStringToBase64(const QByteArray& AValue)
{
    QByteArray out;
    out.reserve((AValue.size() * 8 + 5) / 6);
    unsigned accumulator = 0;
    int bits = 0;
    for (char byte : AValue) {
        accumulator = (accumulator << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += KBase64Alphabet[accumulator >> bits];
            accumulator &= (1u << bits) - 1;
        }
    }
    if (bits > 0)
        out += KBase64Alphabet[accumulator << (6 - bits)];
    return out;
}

QByteArray Base64ToByteString(const QByteArray& AValue)
{
    QByteArray out;
    out.reserve(AValue.size() * 6 / 8);
    unsigned accumulator = 0;
    int bits = 0;
    for (char c : AValue) {
        const int value = Base64Value(c);
        if (value < 0)
            break;
        accumulator = (accumulator << 6) | unsigned(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((accumulator >> bits) & 0xFF);
            accumulator &= (1u << bits) - 1;
        }
    }
    return out;
}

QString IntToStrPadded(int AWidth, qint64 AValue)
{
    if (AValue < 0) {
        // Magnitude as unsigned, so the most negative value has its digits too.
        const quint64 magnitude = 0 - quint64(AValue);
        return u'-' + QString::number(magnitude).rightJustified(AWidth, u'0');
    }
    return QString::number(AValue).rightJustified(AWidth, u'0');
}

int PosFrom(const QString& AFind, const QString& AText, bool AIgnoreCase, int AStartPos)
{
    if (AStartPos > AText.size())
        return 0;
    const qsizetype from = AStartPos < 2 ? 0 : AStartPos - 1;
    return int(IndexFrom(AFind, AText, AIgnoreCase, from) + 1);
}

int LastPos(const QString& AFind, const QString& AText, bool AIgnoreCase)
{
    // The last hit of repeated forward searches, overlapping ones included, is the last
    // position where the text occurs at all.
    if (AFind.isEmpty())
        return 0;
    if (AIgnoreCase)
        return int(FoldCase(AText).lastIndexOf(FoldCase(AFind)) + 1);
    return int(AText.lastIndexOf(AFind) + 1);
}

QString FoldCase(const QString& AText)
{
    QString out = AText;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || u == u'Å' || u == u'Ä' || u == u'Ö' || u == u'Ü')
            c = QChar(char16_t(u + 0x20));
    }
    return out;
}

QString AddTrailingBackslash(const QString& APath)
{
    if (APath.isEmpty() || APath.endsWith(KSeparator))
        return APath;
    return APath + KSeparator;
}

QString ReplaceFileExt(const QString& AFileName, const QString& AExt)
{
    const int dot = LastPos(QStringLiteral("."), AFileName, false);
    QString name = dot > 0 ? AFileName.left(dot - 1) : AFileName;
    if (!AExt.isEmpty() && !AExt.startsWith(u'.'))
        name += u'.';
    return name + AExt;
}

QString SpecialFolderPath(const QString& AFileName, const QString& ASubFolder, bool APerUser,
                          bool ACreate)
{
    QString path;
    if (APerUser) {
        path = CvUserAppDataFolder();
        if (path.isEmpty())
            path = CvDocumentsFolder();
    } else {
        path = CvCommonAppDataFolder();
    }
    if (!ASubFolder.isEmpty())
        path = AddTrailingBackslash(path) + ASubFolder;
    if (!AFileName.isEmpty()) {
        const QString bareName = AFileName.mid(AFileName.lastIndexOf(KSeparator) + 1);
        path = AddTrailingBackslash(path) + ReplaceFileExt(bareName, QString());
    }
    if (ACreate && !path.isEmpty())
        QDir().mkpath(path); // a failure shows later, when the folder is used
    while (path.size() > 1 && path.endsWith(KSeparator))
        path.chop(1);
    return path;
}

bool ReadFileVersion(const QString& AFileName, quint16& VMajor, quint16& VMinor, quint16& VRelease,
                     quint16& VBuild)
{
    const std::optional<TCvVersionNote> note = CvReadVersionNote(AFileName);
    if (!note)
        return false;
    VMajor = note->Major;
    VMinor = note->Minor;
    VRelease = note->Release;
    VBuild = note->Build;
    return true;
}

QString FileVersionText(const QString& AFileName)
{
    quint16 major = 0, minor = 0, release = 0, build = 0;
    if (!ReadFileVersion(AFileName, major, minor, release, build))
        return {};
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}
