#pragma once
// The do-not-send list: addresses that no run sends to, whatever list it goes over. Kept in the
// data folder as "corvelle/do-not-send.txt" (CvDefaultDoNotSendFile), one address per line,
// UTF-8; the window edits it and corvelle-deliver honours it (or a file named with --do-not-send).
//
// Lines: each is taken without surrounding blanks, empty lines are dropped. A line that is one
// or more e-mail addresses (CvEntryAddresses: "Name <address>" counts as its address) lists
// them; letter case is ignored when comparing. A line that is no address (a note, a typo) is
// kept as it is, so that a save never loses what someone wrote into the file by hand, and
// matches nobody. Adding never repeats an address already listed (letter case ignored).
//
// Reading: the file is the user's (or anyone's) input. Only a regular file (a link to one is
// followed) of at most MaxFileSize is read, opened without waiting (CvRegularFile.h): a FIFO or a
// folder under its name is neither waited on nor read; Load then keeps the list as it was and
// says why. A missing file is an empty list. Writing goes to a temporary file renamed over the
// old one (the folder is made when missing), so a failed save leaves the old file whole.
//
// Thread: one object on one thread; Load and Save touch only the file.

#include "platform/CvException.h"

#include <QSet>
#include <QString>
#include <QStringList>

CV_DECLARE_EXCEPTION(ECvDoNotSendFileError, ECvException)

// "corvelle/do-not-send.txt" in $XDG_DATA_HOME, else ~/.local/share; empty when neither is known.
QString CvDefaultDoNotSendFile();

class TDoNotSendList {
public:
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // The lines, in file order.
    const QStringList& Lines() const { return FLines; }
    // The addresses of the lines that are addresses, in lower case (CvEntryAddresses' form).
    const QSet<QString>& Addresses() const { return FAddresses; }
    // Whether AEntry (a recipient entry) has an address on the list.
    bool Holds(const QString& AEntry) const;

    // Adds the addresses of AEntry (the entry is kept as given when it is one bare address; the
    // address alone when it has a name or several addresses), each one not listed yet. The
    // number of addresses added; 0 for an entry that is no address (nothing is added then).
    int Add(const QString& AEntry);
    // Removes the line at AIndex (nothing when out of range).
    void RemoveAt(int AIndex);
    // Every line of ALines (a file's or a typed list) that is an address, as Add does. The
    // number of addresses added, and in VNoAddress the non-empty lines that were no address.
    int AddLines(const QStringList& ALines, int* VNoAddress = nullptr);
    void SetLines(const QStringList& ALines);

    // Reads AFileName (see above). Empty when it was read or is missing (an empty list then);
    // otherwise why it was not read: "The do-not-send list "<file>" is not a regular file, so it
    // was not read." and the list stays as it was.
    QString Load(const QString& AFileName);
    // Writes the lines to AFileName. Throws ECvDoNotSendFileError("Cannot write file "<name>".
    // <reason>") when the folder cannot be made or the file not written.
    void Save(const QString& AFileName) const;

private:
    void Append(const QString& ALine);
    QStringList FLines;
    QSet<QString> FAddresses;
};
