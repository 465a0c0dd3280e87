#pragma once
// Comma-separated records as RFC 4180 writes them: fields separated by ",", records ended by
// CR LF, a field holding a comma, a double quote, CR or LF enclosed in double quotes with each
// double quote doubled. The reader accepts what the writer makes and, leniently, LF alone as
// record end; it never fails on malformed text (an unclosed quote runs to the end).

#include <QString>
#include <QStringList>

// One record with its CR LF.
QString CvCsvRecord(const QStringList& AFields);
// Every record of AText.
QList<QStringList> CvParseCsv(const QString& AText);
