#pragma once
// "Save Log As...": a copy of a run's journal for the user, to open in a spreadsheet. Every field
// that begins with "=", "+", "-", "@", a tab or a carriage return gets a "'" in front, so that a
// spreadsheet does not take a recipient entry or a server's text for a formula; the journal
// itself keeps the exact text. The copy is written to a temporary file beside the target and
// renamed over it: a save that fails leaves an earlier file of that name as it was.
//
// The journal is untrusted (read as CvReadRunFile reads). Throws ECvFileError with a sentence for
// the user when the journal cannot be read, the target is the run's own journal, or the copy
// cannot be written. Any thread.

#include <QString>

// AField as a spreadsheet should show it, never as a formula.
QString CvSpreadsheetSafeField(const QString& AField);

void CvSaveLogCopy(const QString& ARunFolder, const QString& ATarget);
