#pragma once
// Runs the system's mail submission program (a sendmail-compatible program) once: without a
// shell, with the given argument vector, its standard output sent to /dev/null and its standard
// error inherited. Nothing of the caller's text is ever interpreted by a shell; which arguments
// carry user text is the caller's business.
//
// The program's standard input is written while it runs, through an I/O handler that takes the
// message text as the message writer makes it (the SMTP DATA form) and hands the program its own
// form (see CvMailProgramText.h), so a message of any size passes in constant memory. Each write
// waits while the program does not read; all waits (writing, and the program's end) share one time
// limit and end at once with ECvCancelled when the thread's current cancellation is set
// (CvCancellation.h). Bytes written after the program has stopped reading are dropped: its exit
// status tells the outcome.
//
// Throws ECvMailProgramError when the program cannot be started, when it is ended by a signal,
// or when it has not finished within the time limit. An error raised while writing the input
// (by the handler or by the caller's writer) passes through after the program has been killed,
// before its input ended: it never takes a message in part. The program is always waited for,
// so no child process outlives the call.

#include "platform/CvException.h"

#include <QString>
#include <QStringList>
#include <functional>

class TCvIOHandler;

CV_DECLARE_EXCEPTION(ECvMailProgramError, ECvException)

// Writes the message through the handler given (open, write-only).
using TCvMailProgramInput = std::function<void(TCvIOHandler&)>;

// The program's exit status.
int CvRunMailProgram(const QString& AProgram, const QStringList& AArguments,
                     const TCvMailProgramInput& AWriteInput, int ATimeLimitMs);
