#pragma once
// Runs that have no end record (the program was killed, crashed or closed during them), as the
// window and corvelle-deliver find and resume them: the window offers each one that still has
// recipients to try at its start; the tool resumes the one of the message and list it is given,
// so that nobody gets a mailing twice when the same command is run again after a kill.
//
// The histories are readings of run folders (untrusted, CvReadRunHistory). Errors: ECvFileError
// when a journal cannot take the end record. Main thread or any other: no state is kept here.

#include "mailing/run/MailingRun.h"
#include "mailing/run/RunHistory.h"

#include <QList>
#include <QString>
#include <QStringList>

// Whether AHistory's run has no end record and recipients it never tried or left deferred.
bool CvIsInterrupted(const TRunHistory& AHistory);

// The start time AHistory's folder is named after, as the log shows times (the name itself when
// it is no time).
QString CvRunStartedText(const TRunHistory& AHistory);

// "The mailing run "<subject>" started <time> was interrupted after <k> of <n> recipients.";
// <k> counts those with an outcome but a deferral (a deferred one is still to go).
QString CvInterruptedRunText(const TRunHistory& AHistory);

// What resuming AHistory would deliver, for the question or line before it (CvPreviewRun): its
// message, the positions left (those never tried and those deferred) and the addresses already
// sent to.
TRunPlan CvResumePreviewPlan(const TRunHistory& AHistory);

// The runs under ARunsFolder without an end record that may be the run of AMail with ABody over
// ARecipients (the entries in order), newest first: those whose record is of that message
// (CvSameMessage) and list, and those whose record cannot be read, which may be too (their
// Unreadable says why). Runs under way in another process are not among them.
QList<TRunHistory> CvUnfinishedRunsOf(const QString& ARunsFolder, const TMailJob& AMail,
                                      const QStringList& ABody, const QStringList& ARecipients);

// Ends AHistory's run for good without resuming it: "not resumed", or "cannot be resumed" when
// it is Unreadable. Throws ECvFileError when its journal cannot be reopened or written.
void CvEndWithoutResuming(const TRunHistory& AHistory);
