#pragma once
// The Simple MAPI provider of this platform: the system's sendmail-compatible submission program
// stands in for the mail client.
//
// Simple MAPI counts as present when the first of the candidate paths that names an executable
// file exists; that is looked up once, at the first call. Without it every call returns
// MAPI_USER_ABORT and does nothing else. MAPISendMail composes the message from the records with
// this program's message writer and hands it to the program on its standard input, run without
// a shell as: <program> -i [-f <sender>] -- <address>... . The originator's address is the
// envelope sender, given with -f as an argument of its own (none without an originator); the
// recipients' addresses come only after "--". Every address on the command line is a valid
// envelope address (CvIsValidEnvelopeAddress). Exit status 0 is success.
//
// A missing attachment file gives MAPI_E_ATTACHMENT_NOT_FOUND before anything is run, so is any
// other error the records hold (see CvReadMapiMessage). The message is written into the running
// program as it is composed, in constant memory whatever the attachments' size; when composing
// fails on the way (an attachment that cannot be opened gives MAPI_E_ATTACHMENT_OPEN_FAILURE,
// so does one whose file system gives no answer within the bound of CvBoundedFile.h, here or
// when it is looked at before, with that reason and as a failure of every message; other errors
// MAPI_E_FAILURE) the program is killed before its input ends, so it never takes a
// message in part. A program that cannot be started, fails, or has not finished within the time
// limit (it is stopped then) gives MAPI_E_FAILURE, as does the calling thread's cancellation,
// which ends every wait at once. MAPI_DIALOG asks for a compose window, which this provider
// does not have: MAPI_E_NOT_SUPPORTED. No profile or password is used; the window parameter is
// ignored (the provider shows no window). Calls never throw.
//
// The codes are all Simple MAPI can say; SubmitMail is MAPISendMail with the program's failure
// in words beside the code (exit status, standard error, whether it may have passed the message
// on: CvMailSubmission.h), for a caller that knows this provider. Simple MAPI has no field for
// header lines of the caller's own (Reply-To, List-Unsubscribe); SubmitMail takes them as an
// amendment of the composed message, called once before it is written, so that this route
// writes the same headers as the SMTP route. An amendment that throws fails the submission
// (MAPI_E_FAILURE; for an ECvException with its message as the reason) before the program is
// run.

#include "mapi/CvMailSubmission.h"
#include "mapi/CvMapi.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <set>

class TCvMessage;

// Changes the message composed from the records before it is written (header lines the records
// cannot hold); runs on the calling thread.
using TCvMessageAmendment = std::function<void(TCvMessage&)>;

// Why Simple MAPI is absent: "No mail program was found (<the candidate paths>)."
QString CvNoMailProgramText(const QStringList& ACandidatePaths);

class TCvSendmailMapi : public TCvSimpleMapi {
public:
    // How long the program may take; the longest a server may make a client wait for the end of
    // a message is ten minutes (RFC 5321, 4.5.3.2), and the program connects first.
    static constexpr int DefaultTimeLimitMs = 11 * 60 * 1000;

    // "/usr/sbin/sendmail", then "/usr/lib/sendmail".
    static QStringList SystemProgramPaths();

    explicit TCvSendmailMapi(QStringList ACandidatePaths = SystemProgramPaths(),
                             int ATimeLimitMs = DefaultTimeLimitMs);

    ULONG MAPILogon(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, FLAGS flFlags,
                    ULONG ulReserved, LPLHANDLE lplhSession) noexcept override;
    ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage,
                       FLAGS flFlags, ULONG ulReserved) noexcept override;
    ULONG MAPILogoff(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags,
                     ULONG ulReserved) noexcept override;

    // MAPISendMail (whose result is this one's Result), with the failure in words; AAmend, when
    // set, amends the composed message first.
    TCvMailSubmission SubmitMail(LHANDLE lhSession, lpMapiMessage lpMessage, FLAGS flFlags,
                                 const TCvMessageAmendment& AAmend = {}) noexcept;

    // The program in use; empty when Simple MAPI is absent.
    QString ProgramPath();
    // Where the program is looked for.
    const QStringList& CandidatePaths() const { return FCandidatePaths; }

private:
    bool Present() { return !ProgramPath().isEmpty(); }
    // A session handle given out by MAPILogon, or 0 for a session of this one call.
    bool ValidSession(LHANDLE ASession) const;
    TCvMailSubmission Submit(const MapiMessage& AMessage, const TCvMessageAmendment& AAmend);

    QStringList FCandidatePaths;
    int FTimeLimitMs;
    std::optional<QString> FProgramPath;
    std::set<LHANDLE> FSessions;
    LHANDLE FLastSession = 0;
};
