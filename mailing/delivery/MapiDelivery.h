#pragma once
// Defines TMapiMailRecords and DeliverViaMapi.
// The MAPI route of a delivery: one MailJob with its body lines handed to the system's mail
// client through Simple MAPI, in one session of its own: MAPILogon, MAPISendMail, MAPILogoff.
//
// The records hold copies of the MailJob's text in the ANSI code page (UTF-8), made for the call
// and released after it. The "to" entry is passed whole as one recipient; the sender goes into
// the originator record as display name and address. Before the logon, the sender and the "to"
// entry are read as the SMTP route reads them (ReadDeliveryAddresses): one that is not a valid
// address fails with "'x' is not a valid e-mail address" and no MAPI call, and so does a
// Reply-To that is not (ListHeaders.h). With the system's provider (TCvSendmailMapi) the message
// also carries the job's Reply-To and unsubscribe lines, and a Markdown or HTML body (the job's
// "format") goes out in the SMTP route's form (JobMessage.h: CvSetJobBody), both written by the
// SMTP route's own code; the records' checks (a missing attachment file) still come first.
// Another provider gets only what Simple MAPI's records hold (the body as its source text; the
// program sets up no other provider). Never throws. The
// outcome says whether the mail client took the message; a failure names the failing call and
// its code, or, with the system's provider (TCvSendmailMapi), the mail program's own failure:
// "mail program exit status 75: <its words>", fatal where CvMailSubmission.h says it fails every
// message. A logon that fails fails every message alike and is fatal; without a mail program its
// reason is "No mail program was found (<paths>).". When the thread's cancellation
// (CvCancellation.h) ends the mail program, or the program was stopped at its time limit after it
// had read the whole message, the program may already have passed the message on: the outcome
// is Unknown.

#include "mailing/delivery/DeliveryOutcome.h"
#include "mailing/job/MailJob.h"
#include "mapi/CvMapi.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

// The Simple MAPI records of one message, owning their strings.
class TMapiMailRecords {
public:
    TMapiMailRecords(const TMailJob& AMail, const QStringList& ABody);
    TMapiMailRecords(const TMapiMailRecords&) = delete;
    TMapiMailRecords& operator=(const TMapiMailRecords&) = delete;

    MapiMessage& Message() { return FMessage; }

private:
    // A null-terminated copy that stays where it is while the records live; null for empty text.
    char* Keep(const QString& AText);
    MapiRecipDesc Recipient(ULONG AClass, const QString& AName, const QString& AAddress);
    void AddFiles(const QStringList& APaths);

    std::deque<QByteArray> FStrings;
    MapiRecipDesc FOriginator{};
    MapiRecipDesc FRecipient{};
    std::vector<MapiFileDesc> FFiles;
    MapiMessage FMessage{};
};

// The system's provider (the sendmail program), one per process, made on first use.
TCvSimpleMapi& CvSystemSimpleMapi();

TDeliveryOutcome DeliverViaMapi(TCvSimpleMapi& AMapi, ULONG_PTR AHandle, const TMailJob& AMail,
                                const QStringList& ABody);
