#include "mailing/run/RecipientSource.h"

QString TFixedRecipients::At(int APosition) const
{
    if (APosition < 0 || APosition >= FEntries.size())
        throw ECvException(QStringLiteral("List index out of bounds (%1)").arg(APosition));
    return FEntries[APosition];
}

TRecipientFields TFixedRecipients::FieldsAt(int APosition) const
{
    if (FColumns.isEmpty() || APosition < 0 || APosition >= FFields.size())
        return {FColumns, {}};
    return {FColumns, FFields[APosition]};
}
