#pragma once
// The message one entry of the session's recipient list gets, built as a run builds it: the
// composed e-mail merged with the entry and its fields (TMailMerge). The preview, the test send
// and the tool's dry run take their messages from here, so each shows or sends what a run would
// send that recipient; the bytes come from the one message writer (MessageFile.h).
//
// Thread: reading the session happens on its thread (the main thread); the result is a value
// any thread may use. The entry, its fields and the templates are the user's text (untrusted):
// merging only fills text in, it never opens or runs anything.

#include "mailing/job/MailMerge.h"
#include "mailing/session/MailingSession.h"

#include <QString>

struct TRecipientMessage {
    int Index = -1; // the entry's position in the list
    QString Entry;
    // The merged job ("to" is the entry) and body.
    TMergedMessage Message;
    // Why the message cannot go out as it is: a template that does not parse or names a field
    // no column has (TMailMerge::Problem), or a file of the recipient's own that is not there
    // ("Attachment not found: <path>"), or a local image of a Markdown or HTML body that is not
    // ("Image not found: <path>"); empty when nothing stops it.
    QString Problem;
};

// The message of the entry at AIndex of ASession's recipient list. Throws EListError for a
// position that does not exist.
TRecipientMessage CvRecipientMessage(const TMailingSession& ASession, int AIndex);
