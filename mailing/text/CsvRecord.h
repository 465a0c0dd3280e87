#pragma once
// Comma-separated records as RFC 4180 writes them: fields separated by ",", records ended by
// CR LF, a field holding a comma, a double quote, CR or LF enclosed in double quotes with each
// double quote doubled. The reader accepts what the writer makes and, leniently, LF alone as
// record end; it never fails on malformed text (an unclosed quote runs to the end).

#include <QString>
#include <QStringList>

// One record with its CR LF. A field holding one of AAlsoQuoted is enclosed in quotes too.
QString CvCsvRecord(const QStringList& AFields, QStringView AAlsoQuoted = {});
// Every record of AText.
QList<QStringList> CvParseCsv(const QString& AText);

// The record of AText that begins at AFrom. Whole: it ended with its line break outside double
// quotes (a record cut short ends at the end of the text instead). End: where the next begins.
struct TCsvRecordRead {
    QStringList Fields;
    qsizetype End = 0;
    bool Whole = false;
};
TCsvRecordRead CvParseCsvRecord(QStringView AText, qsizetype AFrom);

// Whether AText ends inside a double-quoted field, where a line break would not end the record.
bool CvCsvEndsInQuote(QStringView AText);
