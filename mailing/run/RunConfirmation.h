#pragma once
// What the one question before a run says: how many recipients will get a message (entries that
// are no address, addresses listed twice and addresses the run already sent to are not counted),
// the route with its server or "the system's mail program", the delay and the expected
// duration, a line for the recipients on the do-not-send list, and a warning line each for an
// empty subject, attachments whose file is missing or whose file system does not answer,
// entries that are no e-mail address, addresses listed twice and recipients for whom a field the
// message uses (MailMerge.h) is empty. Texts only: the front end asks.
// Thread: any; nothing is kept. The attachments are looked at within
// TAttachmentCheck::GlanceBound.

#include "mailing/run/MailingRun.h"
#include "mailing/run/RecipientSource.h"

#include <QString>
#include <QStringList>

struct TRunPreview {
    int Recipients = 0; // that will get a message
    int NoAddress = 0;
    int ListedTwice = 0; // entries whose address an earlier entry of the run has
    int DoNotSend = 0;   // entries with an address of the plan's DoNotSend
    QStringList MissingAttachments;
    QStringList UnansweredAttachments; // no answer from the file system within a glance
    bool EmptySubject = false;
    // Recipients that will get a message in which a field it uses is empty, and those fields
    // (each once, in the order first met).
    int EmptyFieldRecipients = 0;
    QStringList EmptyFields;
};

// APlan's positions from First on, less the Decided ones, over ARecipients (the run's list with
// its fields).
TRunPreview CvPreviewRun(const TRunPlan& APlan, const TRecipientSource& ARecipients);

// The question's text for APreview on ARoute with ADelaySeconds, ending in AQuestion.
QString CvRunConfirmationText(const TRunPreview& APreview, const TRouteSettings& ARoute,
                              int ADelaySeconds, const QString& AQuestion);

// "2 recipients are on the do-not-send list and will be skipped." (the question's line).
QString CvDoNotSendText(int ACount);

// "1 h 2 min 5 s", "3 min", "0 s".
QString CvDurationText(qint64 ASeconds);
