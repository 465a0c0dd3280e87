#pragma once
// Settings file in INI form: "[Section]" lines, each followed by "Key=Value" lines.
// The whole file is read once at construction and written once by UpdateFile.
//
// Reading: the file is the user's (untrusted) text, decoded as UTF-8 (with or without
// byte-order mark, UTF-16 with one), else windows-1252. Section and key names compare ignoring
// case; the first of two equal keys counts. Blanks (spaces, tabs) around names and values are
// not kept; a value enclosed in a pair of double quotes loses them. Values have no length limit.
// Lines that are neither a section header nor hold "=" are kept as they are.
// Only a regular file of at most MaxFileSize bytes is read; anything else under the name (a
// FIFO, a device, a folder, a link to one of them) is never waited on or read, reads as empty,
// and ReadProblem() says why.
//
// Writing: untouched lines stay as they were, in their place; a written key replaces its value
// in place, a new key goes after the last entry of its section, a new section at the end.
// A value the reading rules would change (blanks at either end, enclosed in double quotes) is
// written enclosed in double quotes, so it reads back exactly. An entry is one line: each CR
// and LF in a written value becomes a blank, which keeps the file's structure intact.
// Section and key names are the program's own; a name the format cannot hold throws
// ECvIniFileError.
//
// Memory: the file is held once, as UTF-8, with a few machine words per line; a file of a
// million keys costs about its own size plus some 60 bytes per line.
// One object serves one thread at a time, reads included (they remember where the last key was
// found, as lists are read in order).

#include "platform/CvException.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

CV_DECLARE_EXCEPTION(ECvIniFileError, ECvException)

class TCvIniFile {
public:
    static constexpr qint64 MaxFileSize = qint64(256) * 1024 * 1024;

    // A missing or unreadable file reads as empty; no error.
    explicit TCvIniFile(const QString& AFileName);

    // Why something that is there under the file's name was not read (not a regular file, or
    // larger than MaxFileSize), as a sentence for the user; empty when the file was read or is
    // simply missing or unreadable.
    QString ReadProblem() const { return FReadProblem; }

    QString ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const;
    // Decimal (optional sign) or "0x"/"0X" hexadecimal; anything else gives ADefault.
    int ReadInteger(const QString& ASection, const QString& AKey, int ADefault) const;
    // Read as an integer: non-zero true, 0 false, not a number ADefault.
    bool ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const;

    bool HasKey(const QString& ASection, const QString& AKey) const;
    // The number of distinct keys in the section; 0 when it is missing.
    int KeyCount(const QString& ASection) const;

    void WriteString(const QString& ASection, const QString& AKey, const QString& AValue);
    void WriteInteger(const QString& ASection, const QString& AKey, int AValue);
    // Written as "1" or "0".
    void WriteBool(const QString& ASection, const QString& AKey, bool AValue);

    // Writes the whole file as UTF-8 (CvEncodeText) to a temporary file in the same folder, with
    // mode 0600 (it may hold a protected password), and renames it over the old one. Throws
    // ECvIniFileError with a readable message on failure; the old file is then left untouched.
    // After the rename, temporary files of the same naming that a save killed before its rename
    // left behind are removed: the user's own regular files last written before this process
    // started.
    void UpdateFile();
    QString FileName() const;

private:
    // One line: a range of FText, and for an entry the ranges of its key and of its value as
    // read back (blanks and quotes removed), relative to the line. KeyLength 0: not an entry.
    struct TLine {
        qsizetype Begin = 0;
        qint32 Length = 0;
        qint32 KeyBegin = 0;
        qint32 KeyLength = 0;
        qint32 ValueBegin = 0;
        qint32 ValueLength = 0;
        qint32 Order = -1; // place in its section's Lines when the key reads from this line
    };
    using TLineIndex = qint32;
    struct TKey {
        size_t Hash;
        TLineIndex Line;
    };
    struct TSection {
        TLineIndex Header = -1;        // the "[Name]" line; -1 for the lines before any header
        std::vector<TLineIndex> Lines; // entries and other lines, up to the section's last entry
        std::vector<TLineIndex> Tail;  // lines after the last entry (blank lines, comments)
        // The keys read from the file, sorted by the hash of their folded name, each with the
        // line it reads from; sorting once after reading is far quicker than filling a hash
        // table line by line. Keys written since then are looked up by the same hash.
        std::vector<TKey> ReadKeys;
        QMultiHash<size_t, TLineIndex> WrittenKeys;
        int KeyCount = 0;
    };

    void Read();
    static bool IsHeader(QByteArrayView ALine);
    void Parse();
    TLineIndex AddLineText(QByteArrayView AText);
    void SetLineText(TLine& VLine, QByteArrayView AText);
    bool SetEntryRanges(TLine& VLine) const;
    void AddLine(qsizetype ASection, TLineIndex ALine);
    // The entry the key reads from, or -1; VHash receives the key's hash when it was worked out
    // (always when nothing is found).
    TLineIndex FindKey(qsizetype ASection, QStringView AFoldedKey, size_t* VHash = nullptr) const;
    bool SameKey(TLineIndex ALine, QStringView AFoldedKey) const;
    void IndexReadKeys(TSection& VSection);
    void AddWrittenKey(TSection& VSection, size_t AHash, TLineIndex ALine);
    qsizetype FindSection(const QString& ASection) const;
    const TLine* Find(const QString& ASection, const QString& AKey) const;
    qsizetype SectionFor(const QString& ASection);
    QByteArrayView LineText(const TLine& ALine) const;
    QByteArrayView KeyText(const TLine& ALine) const;
    QString ValueOf(const TLine& ALine) const;
    bool IsWrittenAs(const TLine& ALine, const QString& AValueText) const;
    bool WriteContents(int AFd) const;

    QString FFileName;
    QString FReadProblem;
    QByteArray FText;          // every line's text, UTF-8; a rewritten line's new text is appended
    std::vector<TLine> FLines; // in no particular order; sections say where each goes
    std::vector<TSection> FSections;         // the first holds the lines before any section header
    QHash<QString, qsizetype> FSectionIndex; // folded section name -> index in FSections
    QString FNameBuffer;                     // for folding names while reading
    // Where the last key was found (section, Order): see FindKey.
    struct TFound {
        qsizetype Section = -1;
        qint32 Order = -1;
    };
    mutable TFound FLastFound;
    struct TSectionName {
        QString Name; // as the caller spelled it
        qsizetype Index = -1;
    };
    mutable TSectionName FLastSection;
};
