#include "mailing/text/CsvRecord.h"

namespace {

bool NeedsQuotes(const QString& AText, QStringView AAlsoQuoted)
{
    for (const QChar c : AText)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n' || AAlsoQuoted.contains(c))
            return true;
    return false;
}

QString Field(const QString& AText, QStringView AAlsoQuoted)
{
    if (!NeedsQuotes(AText, AAlsoQuoted))
        return AText;
    QString quoted = AText;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString CvCsvRecord(const QStringList& AFields, QStringView AAlsoQuoted)
{
    QStringList fields;
    fields.reserve(AFields.size());
    for (const QString& field : AFields)
        fields << Field(field, AAlsoQuoted);
    return fields.join(u',') + QStringLiteral("\r\n");
}

TCsvRecordRead CvParseCsvRecord(QStringView AText, qsizetype AFrom)
{
    TCsvRecordRead read;
    QString field;
    bool quoted = false;
    qsizetype i = AFrom;
    for (; i < AText.size(); ++i) {
        const QChar c = AText[i];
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
            read.Fields << field;
            field.clear();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n')
                ++i;
            read.Whole = true;
            ++i;
            break;
        } else {
            field += c;
        }
    }
    read.Fields << field;
    read.End = i;
    return read;
}

bool CvCsvEndsInQuote(QStringView AText)
{
    bool quoted = false;
    // A doubled quote inside a field toggles twice: only the parity of the quotes matters.
    for (const QChar c : AText)
        if (c == u'"')
            quoted = !quoted;
    return quoted;
}

QList<QStringList> CvParseCsv(const QString& AText)
{
    QList<QStringList> records;
    for (qsizetype at = 0; at < AText.size();) {
        TCsvRecordRead read = CvParseCsvRecord(AText, at);
        records << std::move(read.Fields);
        at = read.End;
    }
    return records;
}
