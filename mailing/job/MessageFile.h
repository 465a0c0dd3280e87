#pragma once
// The message of a MailJob exactly as the SMTP route would send it to the job's "to" entry,
// without the dot-stuffing of the SMTP DATA phase: saved as a file (".eml") for the user to open
// in a mail reader before sending, or as bytes (the preview, a dry run). Both forms come from one
// writer, so the file holds what the bytes hold. Attachments stream from their files; the file is
// replaced only once it is written whole.
//
// Throws ECvFileError when the file cannot be written, ECvInvalidEMailAddress for a sender or
// "to" entry that is not a valid address, and ECvException for an attachment file that cannot be
// read. Any thread.

#include "mailing/job/MailJob.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

void CvSaveMessageFile(const QString& AFileName, const TMailJob& AMail, const QStringList& ABody);

// The bytes CvSaveMessageFile would write (the Date and Message-ID of this call's message).
QByteArray CvMessageBytes(const TMailJob& AMail, const QStringList& ABody);
