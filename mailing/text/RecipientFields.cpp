#include "mailing/text/RecipientFields.h"

qsizetype TRecipientFields::ColumnIndex(const QString& AColumn) const
{
    for (qsizetype i = 0; i < Columns.size(); ++i)
        if (Columns[i].compare(AColumn, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TRecipientFields::Value(const QString& AColumn) const
{
    const qsizetype i = ColumnIndex(AColumn);
    return i >= 0 && i < Values.size() ? Values[i] : QString();
}
