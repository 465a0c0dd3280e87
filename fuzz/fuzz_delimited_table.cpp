// Recipient tables from CSV and TSV files: any bytes read as a table without fault; every row
// is exactly as wide as the header and the column names carry no surrounding white space; the
// table written as CSV reads back as the same table, from UTF-8 and from UTF-16 alike.
#include "FuzzSupport.h"

#include "mailing/text/DelimitedTable.h"

#include <QStringEncoder>

namespace {

QString Show(const TDelimitedTable& ATable)
{
    QString text = ATable.Columns.join(u'|');
    for (const QStringList& row : ATable.Rows)
        text += u'\n' + row.join(u'|');
    return text;
}

void CheckShape(const TDelimitedTable& ATable)
{
    for (const QString& column : ATable.Columns)
        FuzzCheck(column == column.trimmed(), "a column name keeps white space", column);
    FuzzCheck(!ATable.Columns.isEmpty() || ATable.Rows.isEmpty(), "rows without a header");
    for (const QStringList& row : ATable.Rows)
        FuzzCheck(row.size() == ATable.Columns.size(), "a row is not as wide as the header",
                  row.join(u'|'));
}

void CheckReadBack(const TDelimitedTable& ATable, const QByteArray& ABytes, const char* AWhat)
{
    const TDelimitedTable read = CvReadDelimitedTable(ABytes);
    FuzzCheck(read.Columns == ATable.Columns && read.Rows == ATable.Rows, AWhat,
              Show(ATable) + QStringLiteral("\n--\n") + Show(read));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const TDelimitedTable table = CvReadDelimitedTable(FuzzBytes(AData, ASize));
    CheckShape(table);
    if (table.Columns.isEmpty())
        return 0;
    const QByteArray csv = CvDelimitedTableCsv(table);
    CheckReadBack(table, csv, "the table written as CSV reads back differently");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    CheckReadBack(table, utf16.encode(QString::fromUtf8(csv)),
                  "the table written as UTF-16 reads back differently");
    return 0;
}
