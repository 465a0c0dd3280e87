#pragma once
// The message of a MailJob saved as a file (".eml"), exactly as the SMTP route would send it to
// the job's "to" entry, without the dot-stuffing of the SMTP DATA phase: for the user to open in
// a mail reader before sending. Attachments stream from their files; the file is replaced only
// once it is written whole.
//
// Throws ECvFileError when the file cannot be written, ECvInvalidEMailAddress for a sender or
// "to" entry that is not a valid address.

#include "mailing/job/MailJob.h"

#include <QString>
#include <QStringList>

void CvSaveMessageFile(const QString& AFileName, const TMailJob& AMail, const QStringList& ABody);
