#pragma once
// The fields of one recipient of a list with columns (a list read from a CSV or TSV file):
// values by column, in the list's column order. Column names compare ignoring letter case.
// Values are the user's text (untrusted), kept as given and never interpreted here.

#include <QString>
#include <QStringList>

struct TRecipientFields {
    QStringList Columns;
    // One per column; a value missing at the end reads as empty.
    QStringList Values;

    bool IsEmpty() const { return Columns.isEmpty(); }
    // Position of the column named AColumn (letter case ignored), or -1.
    qsizetype ColumnIndex(const QString& AColumn) const;
    bool HasColumn(const QString& AColumn) const { return ColumnIndex(AColumn) >= 0; }
    // The value of the column named AColumn; empty when there is no such column.
    QString Value(const QString& AColumn) const;
    bool operator==(const TRecipientFields&) const = default;
};
