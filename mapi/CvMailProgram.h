#pragma once
// Runs the system's mail submission program (a sendmail-compatible program) once: without a
// shell, with the given argument vector, its standard output sent to /dev/null and its standard
// error kept (bounded, see CvMailProgramErrorOutput.h). Nothing of the caller's text is ever
// interpreted by a shell; which arguments carry user text is the caller's business.
//
// The program's standard input is written while it runs, through an I/O handler that takes the
// message text as the message writer makes it (the SMTP DATA form) and hands the program its own
// form (see CvMailProgramText.h), so a message of any size passes in constant memory. Its
// standard error is read all the while, so a program that writes much there never blocks with
// its input half read. Each write waits while the program does not read; all waits (writing,
// the program reading the last of its input, and the program's end) share one time limit, and
// end at once with ECvCancelled when the thread's current cancellation is set
// (CvCancellation.h). Bytes written after the program has stopped reading are dropped: its exit
// status tells the outcome.
//
// A program that has not finished within the time limit is killed; the result tells whether it
// had read the whole message by then (it may have passed the message on) or not. Throws
// ECvMailProgramNotStarted when the program cannot be started (missing, not executable, not a
// program), ECvMailProgramError when the pipes to it cannot be made or written. An error raised
// while writing the input (by the handler or by the caller's writer) passes through after the
// program has been killed, before its input ended: it never takes a message in part. The program
// is always waited for, so no child process outlives the call.

#include "platform/CvException.h"

#include <QString>
#include <QStringList>
#include <functional>

class TCvIOHandler;

CV_DECLARE_EXCEPTION(ECvMailProgramError, ECvException)
CV_DECLARE_EXCEPTION(ECvMailProgramNotStarted, ECvMailProgramError)

// Writes the message through the handler given (open, write-only).
using TCvMailProgramInput = std::function<void(TCvIOHandler&)>;

// How one run of the program ended.
struct TCvMailProgramRun {
    enum class TEnd { Exited, Signalled, TimeLimit };
    TEnd End = TEnd::Exited;
    // The exit status (Exited) or the number of the signal that ended it (Signalled).
    int Status = 0;
    // All of the message had gone into the program, and it had read the last byte of it.
    bool InputTaken = false;
    // What it wrote on standard error, as one line of text (CvMailProgramErrorOutput.h).
    QString ErrorOutput;
};

TCvMailProgramRun CvRunMailProgram(const QString& AProgram, const QStringList& AArguments,
                                   const TCvMailProgramInput& AWriteInput, int ATimeLimitMs);
