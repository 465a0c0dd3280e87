#pragma once
// What a run folder holds besides its journal: the job as the run began it (sender, subject, body,
// attachment paths, the route) in "job.ini", and the recipient list at the start in
// "recipients.csv" (one entry per record, exact whatever it holds). The password is never
// written: a route read back has an empty one.
//
// The files are written by this program into a folder of mode 0700, but read back as untrusted
// input: missing or damaged values read as empty, a damaged list as the records it still holds.

#include "mailing/delivery/Deliverer.h"

#include <QString>
#include <QStringList>

struct TRunRecord {
    TMailJob Mail; // sender, subject and attachments; no "to"
    QStringList Body;
    TRouteSettings Route;
    QStringList Recipients;
};

// Throws ECvFileError or ECvIniFileError when a file cannot be written.
void CvWriteRunRecord(const QString& AFolder, const TRunRecord& ARecord);
// Throws ECvFileError when the recipient list cannot be read.
TRunRecord CvReadRunRecord(const QString& AFolder);
