#pragma once
// The message of a MailJob as the SMTP route sends it: recipients and sender read strictly
// (DeliveryAddresses.h), subject, body in the form its text needs, and a file part for each
// listed attachment that exists (one that is gone is left out; the run says so at its start),
// and the Reply-To and unsubscribe lines the job asks for (ListHeaders.h).
//
// The job's "format" line (BodyFormat.h) says what the body is. Plain text (no line) is sent as
// it always was. A Markdown or HTML body is sent in two forms (message/CvAlternativeBody.h):
// the plain-text part (the Markdown source itself; for HTML its text, HtmlText.h) and the HTML
// part (the rendered Markdown or the HTML, in a small document: HtmlDocument.h). Values the
// merge marked in the body (MarkedValues.h) go HTML-escaped into the HTML part only. The HTML's
// local images go with it inline (BodyImages.h); one that is missing was failed before
// (PersonalAttachments.h) and fails the writing here.

#include "mailing/job/MailJob.h"

#include <QStringList>

class TCvMessage;

// Throws ECvInvalidEMailAddress for a sender, recipient or Reply-To that is not valid,
// ECvFileNoAnswer when an attachment's file system gives no answer within the answer bound
// (CvBoundedFile.h), ECvCancelled when the current cancellation ends that wait, ECvOSSLException
// when no random bytes can be had for an image's Content-ID.
void CvFillMessage(const TMailJob& AMail, const QStringList& ABody, TCvMessage& VMsg);
