#pragma once
// What a run folder holds besides its journal: the job as the run began it (sender, subject, body,
// attachment paths, the route) in "job.ini", and the recipient list at the start in
// "recipients.csv" (one entry per record, exact whatever it holds), and the delay. A list with
// fields (read from a table) is written with a header, "entry" and then its columns, and each
// record holds the entry followed by its values, so that a resumed or followed-up run fills its
// placeholders exactly as the first part did. A list without fields has no header: the file
// then reads as every folder from before fields did (one field per record). The route
// keeps how the SMTP route logs in (password or OAuth 2.0), the sign-in's fields that are no
// secret (provider, endpoints, client ID, scope) and its connection reuse (on, messages per
// connection), so that a resumed run delivers as the run began. The password, the client secret and
// the refresh token are never written: a route read back has them empty.
//
// A folder written before the record held the login method, the delay and the reuse reads as
// password login, the window's default delay (RecordDefaultDelaySeconds) and reuse as a new
// route has it; one without a start time ("start_at", ISO 8601 with its offset) starts at once.
//
// The files are written by this program into a folder of mode 0700, but read back as untrusted
// input, as CvReadRegularFile reads (regular files of at most RunFileMaxSize, never waited on).
// A record that cannot be read completely throws: a missing, empty or unreadable job.ini, one
// that lacks a key every record has (sender, subject, the body and attachment lists, use_mapi),
// a list that is cut short, cannot be read, or whose records do not match its header. A run without
// its whole record must not go on: it would send blank mail, or to the wrong people.

#include "mailing/delivery/Deliverer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The largest file of a run folder that is read.
inline constexpr qint64 RunFileMaxSize = qint64(256) * 1024 * 1024;

// The delay an older record reads as: the window's default.
inline constexpr int RecordDefaultDelaySeconds = 30;

struct TRunRecord {
    TMailJob Mail; // sender, subject, attachments, Reply-To and unsubscribe lines; no "to"
    QStringList Body;
    TRouteSettings Route; // its secrets are not written
    QStringList Recipients;
    int DelaySeconds = RecordDefaultDelaySeconds; // between two deliveries
    // The list's field columns; empty for a list without fields.
    QStringList Columns{};
    // Fields[i]: the values of Recipients[i], one per column (missing ones read as empty).
    QList<QStringList> Fields{};
    // The scheduled start: no delivery before it; invalid: at once.
    QDateTime StartAt{};
};

// Throws ECvFileError or ECvIniFileError when a file cannot be written.
void CvWriteRunRecord(const QString& AFolder, const TRunRecord& ARecord);
// Sets the start time of the record in AFolder (invalid: none); the file is written only when
// that changes it. Throws ECvIniFileError when it cannot be written.
void CvRecordStartAt(const QString& AFolder, const QDateTime& AStartAt);
// Throws ECvFileError when the record cannot be read completely; its message is the reason, as
// "job.ini is missing", "recipients.csv is not a regular file".
TRunRecord CvReadRunRecord(const QString& AFolder);

// A file of a run folder as CvReadRegularFile reads it; throws ECvFileError("<name> <why>") when
// it is not read.
QByteArray CvReadRunFile(const QString& AFolder, const QString& AName);
