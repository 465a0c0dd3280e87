#pragma once
// What one hand-over of a message to the mail program came to, in more words than a Simple MAPI
// return code can carry.
//
// A sendmail-compatible program tells its failure by its exit status (the values of
// <sysexits.h>) and in words on standard error; both go into Reason, as
// "mail program exit status 75: <its words>". Statuses that say the program or the way on is
// not working at all (EX_TEMPFAIL, EX_UNAVAILABLE, EX_CONFIG, EX_NOPERM, EX_SOFTWARE), and a
// program that cannot be started, fail every following message alike: EveryMessage. A program
// stopped at its time limit after it had read the whole message may have passed it on:
// MayHaveBeenSent. Reason is made of the program's own words (untrusted text, on one line and
// bounded, see CvMailProgramErrorOutput.h) and this program's texts; it never holds a secret of
// this program's.

#include "mapi/CvMapi.h"

#include <QString>

struct TCvMailProgramRun;

struct TCvMailSubmission {
    ULONG Result = SUCCESS_SUCCESS; // as MAPISendMail returns it
    QString Reason;                 // empty when Result says all
    bool EveryMessage = false;
    bool MayHaveBeenSent = false;

    static TCvMailSubmission Code(ULONG AResult) { return {AResult, QString(), false, false}; }
};

// Whether a failing exit status means that every following message would fail too.
bool CvMailProgramStatusFailsEveryMessage(int AStatus);

// The submission a finished run of the program amounts to; ATimeLimitMs is the limit it ran
// under, for the reason.
TCvMailSubmission CvMailSubmissionOf(const TCvMailProgramRun& ARun, int ATimeLimitMs);
