#include "mailing/run/SendingLimits.h"

#include "mailing/run/RunJournal.h"
#include "mailing/run/RunRecord.h"
#include "mailing/text/CsvRecord.h"
#include "mailing/text/DateTimeText.h"
#include "platform/CvIniFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The record's route as RunRecord.cpp writes it; only what names the account is read.
const QString RecordFile = QStringLiteral("job.ini");
const QString RouteSection = QStringLiteral("route");

QString AccountOf(const TRouteSettings& ARoute)
{
    return ARoute.UseMapi ? QStringLiteral("mapi")
                          : CvLimitsAccount(ARoute.Smtp.Host, ARoute.Smtp.Username);
}

QString RecordedAccount(const QString& AFolder)
{
    const QString path = QDir(AFolder).filePath(RecordFile);
    if (!QFileInfo(path).isFile())
        return QString();
    const TCvIniFile file(path);
    TRouteSettings route;
    route.UseMapi = file.ReadBool(RouteSection, QStringLiteral("use_mapi"), false);
    route.Smtp.Host = file.ReadString(RouteSection, QStringLiteral("smtp_host"), QString());
    route.Smtp.Username = file.ReadString(RouteSection, QStringLiteral("smtp_user"), QString());
    return AccountOf(route);
}

// The times of the journal's sent records after ASince. Only whole records of five fields count;
// a damaged one is passed over (its line start is found again by the CSV reader).
void AddSendTimes(const QString& AText, const QDateTime& ASince, QList<QDateTime>& VTimes)
{
    const QStringView text(AText);
    qsizetype at = CvParseCsvRecord(text, 0).End; // the header
    while (at < text.size()) {
        const TCsvRecordRead read = CvParseCsvRecord(text, at);
        if (read.End <= at)
            break;
        at = read.End;
        if (!read.Whole || read.Fields.size() != 5)
            continue;
        const QString& outcome = read.Fields[3];
        if (outcome != QLatin1String("delivered") && outcome != QLatin1String("unknown"))
            continue;
        const QDateTime time = QDateTime::fromString(read.Fields[0], Qt::ISODate);
        if (time.isValid() && time > ASince)
            VTimes << time;
    }
}

} // namespace

QList<QDateTime> CvAccountSendTimes(const QString& ARunsFolder, const TRouteSettings& ARoute,
                                    const QDateTime& ASince)
{
    QList<QDateTime> times;
    if (ARunsFolder.isEmpty())
        return times;
    const QString account = AccountOf(ARoute);
    const QDir runs(ARunsFolder);
    for (const QString& name : runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = runs.filePath(name);
        const QFileInfo journal(QDir(folder).filePath(TRunJournal::FileName));
        // A journal not written to since the window began holds nothing that counts.
        if (!journal.isFile() || journal.lastModified() < ASince)
            continue;
        try {
            if (RecordedAccount(folder) != account)
                continue;
            AddSendTimes(QString::fromUtf8(CvReadRunFile(folder, TRunJournal::FileName)), ASince,
                         times);
        } catch (const std::exception&) {
            // A folder that cannot be read counts nothing.
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

TLimitWait CvLimitWait(const TSendingLimits& ALimits, const QList<QDateTime>& ASent,
                       const QDateTime& ANow)
{
    const struct {
        int Limit;
        qint64 WindowMs;
        const char* Per;
    } windows[] = {{ALimits.PerMinute, 60000, "minute"},
                   {ALimits.PerHour, 3600000, "hour"},
                   {ALimits.PerDay, LimitWindowLongestMs, "day"}};
    TLimitWait wait;
    for (const auto& window : windows) {
        if (window.Limit <= 0)
            continue;
        const QDateTime begin = ANow.addMSecs(-window.WindowMs);
        const auto first = std::upper_bound(ASent.begin(), ASent.end(), begin);
        const qsizetype inWindow = ASent.end() - first;
        if (inWindow < window.Limit)
            continue;
        // Room again once all but Limit - 1 of them have left the window.
        const QDateTime until = (*(first + (inWindow - window.Limit))).addMSecs(window.WindowMs);
        if (!wait.Until.isValid() || until > wait.Until)
            wait = {until, window.Limit, QString::fromLatin1(window.Per)};
    }
    return wait;
}

QString CvLimitWaitText(const TLimitWait& AWait)
{
    return QStringLiteral("Waiting until %1: at most %2 messages per %3.")
        .arg(LogTimeStamp(AWait.Until))
        .arg(AWait.Limit)
        .arg(AWait.Per);
}
