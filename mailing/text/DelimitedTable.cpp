#include "mailing/text/DelimitedTable.h"

#include "mailing/text/CsvRecord.h"

bool CvIsTableFileName(const QString& AFileName)
{
    return AFileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
           AFileName.endsWith(QStringLiteral(".tsv"), Qt::CaseInsensitive);
}

TDelimitedTable CvReadDelimitedTable(const QByteArray& ABytes)
{
    (void)ABytes;
    return {}; // built by the mail-merge work
}

QByteArray CvDelimitedTableCsv(const TDelimitedTable& ATable)
{
    QString text = CvCsvRecord(ATable.Columns);
    for (const QStringList& row : ATable.Rows)
        text += CvCsvRecord(row);
    return text.toUtf8();
}
