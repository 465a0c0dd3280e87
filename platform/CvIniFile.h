#pragma once
// Settings file in INI form: "[Section]" lines, each followed by "Key=Value" lines.
// The whole file is read once at construction and written once by UpdateFile.
//
// Reading: the file is the user's (untrusted) text, decoded as UTF-8 (with or without
// byte-order mark, UTF-16 with one), else windows-1252. Section and key names compare ignoring
// case; the first of two equal keys counts. Blanks (spaces, tabs) around names and values are
// not kept; a value enclosed in a pair of double quotes loses them. Values have no length limit.
// Lines that are neither a section header nor hold "=" are kept as they are.
//
// Writing: untouched lines stay as they were, in their place; a written key replaces its value
// in place, a new key goes after the last entry of its section, a new section at the end.
// A value the reading rules would change (blanks at either end, enclosed in double quotes) is
// written enclosed in double quotes, so it reads back exactly. An entry is one line: each CR
// and LF in a written value becomes a blank, which keeps the file's structure intact.
// Section and key names are the program's own; a name the format cannot hold throws
// ECvIniFileError.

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
    // Decimal (optional sign) or "0x"/"0X" hexadecimal; anything else gives ADefault.
    int ReadInteger(const QString& ASection, const QString& AKey, int ADefault) const;
    // Read as an integer: non-zero true, 0 false, not a number ADefault.
    bool ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const;

    // The number of distinct keys in the section; 0 when it is missing.
    int KeyCount(const QString& ASection) const;

    void WriteString(const QString& ASection, const QString& AKey, const QString& AValue);
    void WriteInteger(const QString& ASection, const QString& AKey, int AValue);
    // Written as "1" or "0".
    void WriteBool(const QString& ASection, const QString& AKey, bool AValue);

    // Writes the whole file as UTF-8 (CvEncodeText) to a temporary file in the same folder, with
    // mode 0600 (it may hold a protected password), and renames it over the old one. Throws
    // ECvIniFileError with a readable message on failure; the old file is then left untouched.
    void UpdateFile();
    QString FileName() const;

private:
    struct TLine {
        QString Text;  // the line as read, or as last written
        QString Key;   // empty for a line that is not an entry
        QString Value; // value as read back (blanks and quotes removed)
    };
    struct TSection {
        QString Header;                 // "[Name]" line as read or written; empty before the first
        std::vector<TLine> Lines;       // entries and other lines, up to the section's last entry
        std::vector<QString> Tail;      // lines after the last entry (blank lines, comments)
        QHash<QString, qsizetype> Keys; // folded key name -> index in Lines
    };

    const TLine* Find(const QString& ASection, const QString& AKey) const;
    TSection& SectionFor(const QString& ASection);
    void Parse(const QString& AText);
    void AddLine(TSection& ASection, const QString& ALine);
    QByteArray Contents() const;

    QString FFileName;
    std::vector<TSection> FSections;         // the first holds the lines before any section header
    QHash<QString, qsizetype> FSectionIndex; // folded section name -> index in FSections
};
