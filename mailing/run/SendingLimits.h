#pragma once
// Sending limits of an account (at most N messages per minute, per hour, per day; SendingPace.h)
// as a run applies them: what the account sent in the last day, counted from the journals of
// every run under the runs folder, and how long the next delivery must wait.
//
// A message counts as sent when its journal record says "delivered" or "unknown" (it may have
// arrived), at that record's time. An account is a route's server (letter case ignored) and user
// name; the mail program's route is one account of its own.
//
// Reading: the run folders are untrusted, as every run folder is read: only the record's
// "job.ini" (for the account) and the journal, regular files of bounded size (CvReadRunFile);
// a journal last written before the day began is not read at all, and a folder that cannot be
// read counts nothing. Never throws. Any thread (no state).

#include "mailing/job/RouteSettings.h"
#include "mailing/settings/SendingPace.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The longest window a limit counts over: a day.
inline constexpr qint64 LimitWindowLongestMs = qint64(86400) * 1000;

// The times, oldest first, at which the account of ARoute sent a message after ASince, by the
// journals of the run folders under ARunsFolder.
QList<QDateTime> CvAccountSendTimes(const QString& ARunsFolder, const TRouteSettings& ARoute,
                                    const QDateTime& ASince);

// How a limit holds the next delivery back.
struct TLimitWait {
    QDateTime Until; // invalid: no limit is reached
    int Limit = 0;
    QString Per; // "minute", "hour" or "day"
};

// The wait before the next message when ASent (oldest first) were sent: until each reached limit
// has room again, the longest of them.
TLimitWait CvLimitWait(const TSendingLimits& ALimits, const QList<QDateTime>& ASent,
                       const QDateTime& ANow);

// "Waiting until <time>: at most <N> messages per <minute|hour|day>."
QString CvLimitWaitText(const TLimitWait& AWait);
