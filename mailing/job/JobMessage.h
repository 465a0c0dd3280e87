#pragma once
// The message of a MailJob as the SMTP route sends it: recipients and sender read strictly
// (DeliveryAddresses.h), subject, body in the form its text needs, and a file part for each
// listed attachment that exists (one that is gone is left out; the run says so at its start),
// and the Reply-To and unsubscribe lines the job asks for (ListHeaders.h).

#include "mailing/job/MailJob.h"

#include <QStringList>

class TCvMessage;

// Throws ECvInvalidEMailAddress for a sender, recipient or Reply-To that is not valid.
void CvFillMessage(const TMailJob& AMail, const QStringList& ABody, TCvMessage& VMsg);
