#pragma once
// A recipient list file merged into the list (Load from file, Import from File) by the list's
// own rule, and what the user is told about it: how many lines were added, how many were left
// out as duplicates, and how many of the added ones are no e-mail address (a run skips those).
// A table's rows count as lines do; rows without an address are told apart.
// The lines are the file's text (untrusted), kept as they are. Thread: the list's.

#include "mailing/session/EntryList.h"
#include "mailing/session/TableRecipients.h"

#include <QString>
#include <QStringList>

struct TListMerge {
    int Added = 0;
    int Duplicates = 0;     // lines that were not empty and not added
    int NoAddress = 0;      // added lines that are no e-mail address
    int WithoutAddress = 0; // table rows left out: their address is empty
};

TListMerge CvMergeIntoList(TEntryList& VList, const QStringList& ALines);
// The table's entries with their fields (TEntryList::AddNew with columns).
TListMerge CvMergeIntoList(TEntryList& VList, const TTableRecipients& ATable);

// "3 lines were added, 1 was skipped as a duplicate; 1 added line is not an e-mail address.",
// followed, for a table with rows left out, by " 2 rows without an e-mail address were left
// out."
QString CvListMergeText(const TListMerge& AMerge);
