#pragma once
// The folder each kind of file dialog opens in: the folder of the file last chosen for that
// kind, at first the user's home folder. Kept in the settings file (section "folders"), so it
// is remembered across restarts. A remembered folder that no longer exists gives the home
// folder again. Folders are the user's paths: only ever passed to a file dialog.

#include <QString>
#include <array>

class TCvIniFile;

enum class TFileKind { Attachment, RecipientList, Template, Message, Log };

class TFileFolders {
public:
    // Where a dialog for AKind opens: an existing folder.
    QString Folder(TFileKind AKind) const;
    // The folder of AFileName (a file the user chose) for the next dialog of AKind; an empty
    // name (a cancelled dialog) changes nothing.
    void Remember(TFileKind AKind, const QString& AFileName);

    // Keys missing from the file leave the folders as they are.
    void Read(const TCvIniFile& AFile);
    // Only folders remembered at some time are written.
    void Write(TCvIniFile& VFile) const;

private:
    static constexpr std::size_t KindCount = std::size_t(TFileKind::Log) + 1;
    std::array<QString, KindCount> FFolders;
};
