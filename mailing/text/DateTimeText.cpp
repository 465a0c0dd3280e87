#include "mailing/text/DateTimeText.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// The locale's long time format without its time-zone part ("t", "tt", ...), which the log
// does not show.
QString LongTimeFormat()
{
    static const QRegularExpression TimeZone(QStringLiteral("\\s*t+\\s*"));
    QString Format = QLocale::system().timeFormat(QLocale::LongFormat);
    return Format.replace(TimeZone, QStringLiteral(" ")).trimmed();
}

QString TimeText(QTime ATime)
{
    return QLocale::system().toString(ATime, LongTimeFormat());
}

} // namespace

QString LogTimeStamp(const QDateTime& AMoment)
{
    return QLocale::system().toString(AMoment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           TimeText(AMoment.time());
}

QString ElapsedTimeText(qint64 ADurationMs)
{
    constexpr qint64 MsPerDay = 24 * 60 * 60 * 1000;
    const qint64 Remainder = ((ADurationMs % MsPerDay) + MsPerDay) % MsPerDay;
    return TimeText(QTime::fromMSecsSinceStartOfDay(static_cast<int>(Remainder)));
}
