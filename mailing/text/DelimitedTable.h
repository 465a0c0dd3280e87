#pragma once
// A table read from a ".csv" or ".tsv" file: RFC 4180 quoting (a quoted field may hold the
// delimiter, doubled quotes and line breaks), the delimiter found among comma, semicolon and
// tab, a UTF-8 or UTF-16 (LE or BE) byte-order mark honoured, else UTF-8 and, when the bytes
// are no valid UTF-8, windows-1252. The first row names the columns. Rows shorter than the
// header read as if padded with empty values; values beyond the header's width are dropped.
// Entirely empty lines are no rows.
//
// Input: the file's bytes, untrusted. Nothing here throws.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TDelimitedTable {
    QStringList Columns;
    // Each exactly Columns.size() values long.
    QList<QStringList> Rows;
};

// Whether AFileName names a table (ends in ".csv" or ".tsv", letter case ignored).
bool CvIsTableFileName(const QString& AFileName);
TDelimitedTable CvReadDelimitedTable(const QByteArray& ABytes);
// The table as UTF-8 CSV without byte-order mark: the header, then each row, each record
// ended by CR LF (CsvRecord.h).
QByteArray CvDelimitedTableCsv(const TDelimitedTable& ATable);
