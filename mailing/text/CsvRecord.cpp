#include "mailing/text/CsvRecord.h"

namespace {

QString Field(const QString& AText)
{
    if (!AText.contains(u',') && !AText.contains(u'"') && !AText.contains(u'\r') &&
        !AText.contains(u'\n'))
        return AText;
    QString quoted = AText;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString CvCsvRecord(const QStringList& AFields)
{
    QStringList fields;
    fields.reserve(AFields.size());
    for (const QString& field : AFields)
        fields << Field(field);
    return fields.join(u',') + QStringLiteral("\r\n");
}

QList<QStringList> CvParseCsv(const QString& AText)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool any = false; // the record under way has begun
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        any = true;
        if (quoted) {
            if (c != u'"')
                field += c;
            else if (i + 1 < AText.size() && AText[i + 1] == u'"')
                field += AText[++i];
            else
                quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n')
                ++i;
            record << field;
            records << record;
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
        }
    }
    if (any) {
        record << field;
        records << record;
    }
    return records;
}
