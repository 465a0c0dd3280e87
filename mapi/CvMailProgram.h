#pragma once
// Runs the system's mail submission program (a sendmail-compatible program) once: without a
// shell, with the given argument vector, the message on its standard input, its standard output
// sent to /dev/null and its standard error inherited. Nothing of the caller's text is ever
// interpreted by a shell; which arguments carry user text is the caller's business.
//
// Throws ECvMailProgramError when the program cannot be started, when it is ended by a signal,
// or when it has not finished within the time limit (it is killed then). The program is always
// waited for, so no child process outlives the call.

#include "platform/CvException.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

CV_DECLARE_EXCEPTION(ECvMailProgramError, ECvException)

// The program's exit status.
int CvRunMailProgram(const QString& AProgram, const QStringList& AArguments,
                     const QByteArray& AInput, int ATimeLimitMs);
