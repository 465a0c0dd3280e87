#pragma once
// Recipients from a table (a ".csv" or ".tsv" file as CvReadDelimitedTable reads it): each row
// one entry, carrying its fields.
// - The address column is the first one named "email", "e-mail", "mail" or "address" (letter
//   case and surrounding blanks ignored); without one, the first column whose non-empty values
//   are more than half e-mail addresses (as CvEntryAddresses reads them).
// - A column named "name" (the same way) gives the display name: the entry is "Name <address>",
//   the name quoted where the address reader needs it ("\"Doe, John\" <j@example.org>") and
//   its blanks and line breaks folded into single spaces, so that the entry reads back as
//   exactly that address and name. Without a name, or when the address value is no single bare
//   address (it names its person already, or is no address at all), the entry is the address
//   value as given, without surrounding blanks; one that is no address is listed as a typed
//   one is, and a run skips it.
// - A row whose address value is empty (or blanks) names nobody: it is left out and counted, so
//   that the load summary can say so.
// - The fields of an entry are all values of its row, the address and name columns included.
// - A table whose first column is named "entry" is a list saved with its fields (Save to File
//   as ".csv"): that column's values are the entries as they are, and the other columns are
//   their fields, so that a saved list loads back as it was.
// Input: the table is the user's file (untrusted); values are kept as given, never interpreted
// beyond the address and name above. Thread: any.

#include "mailing/session/EntryList.h"
#include "mailing/text/DelimitedTable.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TTableRecipients {
    QStringList Columns; // of the fields: the table's (but an "entry" column first)
    QStringList Entries;
    QList<QStringList> Fields; // Fields[i]: the values of Entries[i] for Columns
    // Positions among the table's columns; -1: none.
    int AddressColumn = -1;
    int NameColumn = -1;
    int WithoutAddress = 0; // rows left out: an empty address (or entry)
};

// The name of the first column of a list saved with its fields.
QString CvEntryColumnName();

// Throws EListError when no column holds the addresses: "The file has no column of e-mail
// addresses. Its columns: Name, Company, Certificate." (for a table without any column: "The
// file has no column of e-mail addresses. It has no columns.").
TTableRecipients CvTableRecipients(const TDelimitedTable& ATable);

// The entry of one recipient: AAddress with the display name AName, as described above.
QString CvTableEntry(const QString& AAddress, const QString& AName);
