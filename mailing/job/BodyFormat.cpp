#include "mailing/job/BodyFormat.h"

QString CvBodyFormatName(TBodyFormat AFormat)
{
    switch (AFormat) {
    case TBodyFormat::Markdown:
        return QStringLiteral("markdown");
    case TBodyFormat::Html:
        return QStringLiteral("html");
    case TBodyFormat::PlainText:
        break;
    }
    return {};
}

TBodyFormat CvBodyFormatFromName(const QString& AName)
{
    for (TBodyFormat format : {TBodyFormat::Markdown, TBodyFormat::Html})
        if (AName.trimmed().compare(CvBodyFormatName(format), Qt::CaseInsensitive) == 0)
            return format;
    return TBodyFormat::PlainText;
}

bool CvIsBodyFormatName(const QString& AName)
{
    return AName.compare(QLatin1String("plain"), Qt::CaseInsensitive) == 0 ||
           CvBodyFormatFromName(AName) != TBodyFormat::PlainText;
}
