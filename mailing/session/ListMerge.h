#pragma once
// A recipient list file merged into the list (Load from file, Import from File) by the list's
// own rule, and what the user is told about it: how many lines were added, how many were left
// out as duplicates, and how many of the added ones are no e-mail address (a run skips those).
// The lines are the file's text (untrusted), kept as they are. Thread: the list's.

#include "mailing/session/EntryList.h"

#include <QString>
#include <QStringList>

struct TListMerge {
    int Added = 0;
    int Duplicates = 0; // lines that were not empty and not added
    int NoAddress = 0;  // added lines that are no e-mail address
};

TListMerge CvMergeIntoList(TEntryList& VList, const QStringList& ALines);

// "3 lines were added, 1 was skipped as a duplicate; 1 added line is not an e-mail address."
QString CvListMergeText(const TListMerge& AMerge);
