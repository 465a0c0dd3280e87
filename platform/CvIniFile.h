#pragma once
// Settings file in INI form ("[Section]" lines, "Key=Value" lines).
// The whole file is read once at construction and written once by UpdateFile.
// Section and key names compare ignoring case. A value the reading rules would change (blanks
// at either end, enclosing double quotes) is written enclosed in double quotes, so it reads back
// exactly. Line breaks cannot be stored in an entry: CR and LF in a written value are replaced
// by blanks (quoted so they survive), which keeps the file's structure intact.
// Reading: UTF-8 (with or without byte-order mark), else windows-1252.

#include "platform/CvException.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

CV_DECLARE_EXCEPTION(ECvIniFileError, ECvException)

class TCvIniFile {
public:
    // A missing or unreadable file reads as empty; no error.
    explicit TCvIniFile(const QString& AFileName);

    QString ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const;
    // Decimal or "0x"/"0X" hexadecimal; anything else gives ADefault.
    int ReadInteger(const QString& ASection, const QString& AKey, int ADefault) const;
    // Read as an integer: non-zero true, 0 false, not a number ADefault.
    bool ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const;

    void WriteString(const QString& ASection, const QString& AKey, const QString& AValue);
    void WriteInteger(const QString& ASection, const QString& AKey, int AValue);
    // Written as "1" or "0".
    void WriteBool(const QString& ASection, const QString& AKey, bool AValue);

    // Writes the whole file (UTF-8) to a temporary file in the same folder and renames it over
    // the old one with mode 0600. Throws ECvIniFileError with a readable message on failure;
    // the old file is then left untouched.
    void UpdateFile();
    QString FileName() const;

private:
    struct TEntry {
        QString Key;     // name as written
        QString Value;   // value as read (blanks and quotes already removed)
        QString RawLine; // original line for lines that are not entries (comments, blanks)
        bool IsEntry;
    };
    struct TSection {
        QString Name; // name as written; empty for lines before the first section header
        bool HasHeader;
        std::vector<TEntry> Lines;
        QHash<QString, qsizetype> Index; // folded key -> position in Lines
    };

    const TEntry* Find(const QString& ASection, const QString& AKey) const;
    TSection& SectionFor(const QString& ASection);
    void Parse(const QString& AText);
    QByteArray Serialize() const;

    QString FFileName;
    std::vector<TSection> FSections;
    QHash<QString, qsizetype> FSectionIndex; // folded name -> position in FSections
};
