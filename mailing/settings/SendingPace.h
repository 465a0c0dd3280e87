#pragma once
// How fast a run may send: the retry intervals of deferred recipients and the sending limits of
// each account (at most N messages per minute, per hour, per day; 0: no limit). Kept in the
// settings file: "retry_intervals=300,900,1800" in section "settings", and for each account a
// key of section "sending_limits", "<user>@<host>" (both percent-encoded, the host in lower case)
// = "<per minute>,<per hour>,<per day>". The file's texts are untrusted: what is not a list of
// whole numbers of its form is left out (the defaults stay).

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class TCvIniFile;

struct TSendingLimits {
    int PerMinute = 0;
    int PerHour = 0;
    int PerDay = 0;

    bool Any() const { return PerMinute > 0 || PerHour > 0 || PerDay > 0; }
    bool operator==(const TSendingLimits&) const = default;
};

// The default retry intervals: 5, 15 and 30 minutes.
QList<int> CvDefaultRetryIntervals();
// "300,900,1800" (seconds, each at least 0, at most 10); none when AText is not of that form.
std::optional<QList<int>> CvRetryIntervalsFromText(const QString& AText);
QString CvRetryIntervalsText(const QList<int>& AIntervals);

// The name an account's limits are kept under: user and host (letter case of the host ignored);
// the mail program's route is "@".
QString CvLimitsAccount(const QString& AHost, const QString& AUser);

struct TSendingPace {
    QList<int> RetryIntervals = CvDefaultRetryIntervals();
    // By CvLimitsAccount; an account without an entry has no limits.
    QHash<QString, TSendingLimits> Limits;

    TSendingLimits LimitsOf(const QString& AHost, const QString& AUser) const
    {
        return Limits.value(CvLimitsAccount(AHost, AUser));
    }

    // The retry intervals and the limits of the account AHost, AUser (the one the file names)
    // and of the mail program (no host, no user); what the file lacks stays as it is.
    void Read(const TCvIniFile& AFile, const QString& AHost, const QString& AUser);
    // The intervals and every account's limits held here; other accounts' keys stay in the file.
    void Write(TCvIniFile& VFile) const;
};
