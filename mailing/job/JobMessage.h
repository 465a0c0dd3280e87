#pragma once
// The message of a MailJob as the SMTP route sends it: recipients and sender read strictly
// (DeliveryAddresses.h), subject, body in the form its text needs, and a file part for each
// listed attachment that exists (one that is gone is left out; the run says so at its start).

#include "mailing/job/MailJob.h"

#include <QStringList>

class TCvMessage;

// Throws ECvInvalidEMailAddress for a sender or recipient that is not valid, ECvFileNoAnswer when
// an attachment's file system gives no answer within the answer bound (CvBoundedFile.h),
// ECvCancelled when the current cancellation ends that wait.
void CvFillMessage(const TMailJob& AMail, const QStringList& ABody, TCvMessage& VMsg);
