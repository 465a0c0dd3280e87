#pragma once
// What the one question before a run says: how many recipients will get a message (entries that
// are no address, addresses listed twice and addresses the run already sent to are not counted),
// the route with its server or "the system's mail program", the delay and the expected
// duration, and a warning line each for an empty subject, attachments whose file is missing or
// whose file system does not answer, entries that are no e-mail address and addresses listed
// twice. Texts only: the front end asks.
// Thread: any; nothing is kept. The attachments are looked at within
// TAttachmentCheck::GlanceBound.

#include "mailing/run/MailingRun.h"

#include <QString>
#include <QStringList>

struct TRunPreview {
    int Recipients = 0; // that will get a message
    int NoAddress = 0;
    int ListedTwice = 0; // entries whose address an earlier entry of the run has
    QStringList MissingAttachments;
    QStringList UnansweredAttachments; // no answer from the file system within a glance
    bool EmptySubject = false;
};

// APlan's positions from First on, less the Decided ones, over ARecipients (the run's list).
TRunPreview CvPreviewRun(const TRunPlan& APlan, const QStringList& ARecipients);

// The question's text for APreview on ARoute with ADelaySeconds, ending in AQuestion.
QString CvRunConfirmationText(const TRunPreview& APreview, const TRouteSettings& ARoute,
                              int ADelaySeconds, const QString& AQuestion);

// "1 h 2 min 5 s", "3 min", "0 s".
QString CvDurationText(qint64 ASeconds);
