#include "mailing/settings/FileFolders.h"

#include "platform/CvIniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString FoldersSection = QStringLiteral("folders");

// Keys of the settings file, in the order of TFileKind.
const std::array<QString, 5> FolderKeys = {
    QStringLiteral("attachments"), QStringLiteral("recipient_lists"), QStringLiteral("templates"),
    QStringLiteral("messages"), QStringLiteral("logs")};

} // namespace

QString TFileFolders::Folder(TFileKind AKind) const
{
    const QString& Folder = FFolders[std::size_t(AKind)];
    if (!Folder.isEmpty() && QFileInfo(Folder).isDir())
        return Folder;
    return QDir::homePath();
}

void TFileFolders::Remember(TFileKind AKind, const QString& AFileName)
{
    if (!AFileName.isEmpty())
        FFolders[std::size_t(AKind)] = QFileInfo(AFileName).absolutePath();
}

void TFileFolders::Read(const TCvIniFile& AFile)
{
    for (std::size_t I = 0; I < KindCount; ++I)
        FFolders[I] = AFile.ReadString(FoldersSection, FolderKeys[I], FFolders[I]);
}

void TFileFolders::Write(TCvIniFile& VFile) const
{
    for (std::size_t I = 0; I < KindCount; ++I) {
        if (!FFolders[I].isEmpty())
            VFile.WriteString(FoldersSection, FolderKeys[I], FFolders[I]);
    }
}
