#pragma once
// What a run folder holds besides its journal: the job as the run began it (sender, subject, body,
// attachment paths, the route) in "job.ini", and the recipient list at the start in
// "recipients.csv" (one entry per record, exact whatever it holds), and the delay. The route
// keeps how the SMTP route logs in (password or OAuth 2.0) and the sign-in's fields that are no
// secret (provider, endpoints, client ID, scope). The password, the client secret and the refresh
// token are never written: a route read back has them empty.
//
// A folder written before the record held the login method and the delay reads as password
// login and the window's default delay (RecordDefaultDelaySeconds).
//
// The files are written by this program into a folder of mode 0700, but read back as untrusted
// input: missing or damaged values read as empty, a damaged list as the records it still holds.

#include "mailing/delivery/Deliverer.h"

#include <QString>
#include <QStringList>

// The delay an older record reads as: the window's default.
inline constexpr int RecordDefaultDelaySeconds = 30;

struct TRunRecord {
    TMailJob Mail; // sender, subject and attachments; no "to"
    QStringList Body;
    TRouteSettings Route; // its secrets are not written
    QStringList Recipients;
    int DelaySeconds = RecordDefaultDelaySeconds; // between two deliveries
};

// Throws ECvFileError or ECvIniFileError when a file cannot be written.
void CvWriteRunRecord(const QString& AFolder, const TRunRecord& ARecord);
// Throws ECvFileError when the recipient list cannot be read.
TRunRecord CvReadRunRecord(const QString& AFolder);
