#include "mailing/settings/SendingPace.h"

#include "platform/CvIniFile.h"

#include <QUrl>

namespace {

const QString SettingsSection = QStringLiteral("settings");
const QString RetryIntervalsKey = QStringLiteral("retry_intervals");
const QString LimitsSection = QStringLiteral("sending_limits");
constexpr int MaxRetries = 10;
// A day: no interval is longer, so that a run never waits beyond what a user would look for.
constexpr int MaxIntervalSeconds = 86400;

// "a,b,c" of whole numbers from 0 to AMax, at most AMaxCount of them.
std::optional<QList<int>> Numbers(const QString& AText, int AMaxCount, int AMax)
{
    QList<int> numbers;
    const QStringList parts = AText.split(u',');
    if (AText.trimmed().isEmpty() || parts.size() > AMaxCount)
        return std::nullopt;
    for (const QString& part : parts) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok);
        if (!ok || number < 0 || number > AMax)
            return std::nullopt;
        numbers << number;
    }
    return numbers;
}

} // namespace

QList<int> CvDefaultRetryIntervals()
{
    return {300, 900, 1800};
}

std::optional<QList<int>> CvRetryIntervalsFromText(const QString& AText)
{
    return Numbers(AText, MaxRetries, MaxIntervalSeconds);
}

QString CvRetryIntervalsText(const QList<int>& AIntervals)
{
    QStringList parts;
    for (int interval : AIntervals)
        parts << QString::number(interval);
    return parts.join(u',');
}

QString CvLimitsAccount(const QString& AHost, const QString& AUser)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(AUser)) + u'@' +
           QString::fromLatin1(QUrl::toPercentEncoding(AHost.toLower()));
}

void TSendingPace::Read(const TCvIniFile& AFile, const QString& AHost, const QString& AUser)
{
    if (const auto intervals =
            CvRetryIntervalsFromText(AFile.ReadString(SettingsSection, RetryIntervalsKey, {})))
        RetryIntervals = *intervals;
    // The account as the file names it, and the mail program's, which has neither.
    for (const QString& account : {CvLimitsAccount(AHost, AUser), CvLimitsAccount({}, {})}) {
        const auto limits = Numbers(AFile.ReadString(LimitsSection, account, {}), 3, 1000000000);
        if (limits && limits->size() == 3)
            Limits.insert(account, {(*limits)[0], (*limits)[1], (*limits)[2]});
    }
}

void TSendingPace::Write(TCvIniFile& VFile) const
{
    VFile.WriteString(SettingsSection, RetryIntervalsKey, CvRetryIntervalsText(RetryIntervals));
    for (auto it = Limits.constBegin(); it != Limits.constEnd(); ++it)
        VFile.WriteString(
            LimitsSection, it.key(),
            QStringLiteral("%1,%2,%3").arg(it->PerMinute).arg(it->PerHour).arg(it->PerDay));
}
