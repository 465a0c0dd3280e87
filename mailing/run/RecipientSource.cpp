#include "mailing/run/RecipientSource.h"

QString TFixedRecipients::At(int APosition) const
{
    if (APosition < 0 || APosition >= FEntries.size())
        throw ECvException(QStringLiteral("List index out of bounds (%1)").arg(APosition));
    return FEntries[APosition];
}
