#pragma once
// Date and time texts of the log, in the user's regional formats: the date in the short date
// format and the time in the long time format (hours, minutes and seconds, no time zone).

#include <QDateTime>
#include <QString>

QString LogTimeStamp(const QDateTime& AMoment);
// The part of ADurationMs beyond whole days, as a time of day ("0:02:05" or "00:02:05").
QString ElapsedTimeText(qint64 ADurationMs);
