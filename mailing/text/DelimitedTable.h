#pragma once
// A table read from a ".csv" or ".tsv" file: RFC 4180 quoting (a quoted field may hold the
// delimiter, doubled quotes and line breaks), the delimiter found among comma, semicolon and
// tab, a UTF-8 or UTF-16 (LE or BE) byte-order mark honoured, else UTF-8 and, when the bytes
// are no valid UTF-8, windows-1252. The first row names the columns. Rows shorter than the
// header read as if padded with empty values; values beyond the header's width are dropped.
// Entirely empty lines are no rows.
//
// The delimiter is the candidate found most often outside quotes in the first row (ties: comma,
// then semicolon, then tab); a first row without any (one column) reads with the comma. Records
// end at CR LF, LF or CR outside quotes; inside quotes line breaks are kept as they are. A
// quote opens a quoted value only at the value's start; elsewhere it is an ordinary character,
// and text after a closing quote is kept after the quoted part; an unclosed quote runs to the
// end of the file. Column names are trimmed of surrounding white space; values are kept as they
// are, spaces included.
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
// The table as UTF-8 CSV: the header, then each row, each record ended by CR LF (CsvRecord.h).
// CvReadDelimitedTable gives the same table back: a column name holding a semicolon or a tab is
// quoted, a record of one empty value is written as "", and a byte-order mark comes first only
// when the first column's name begins with U+FEFF.
QByteArray CvDelimitedTableCsv(const TDelimitedTable& ATable);
