#include "mailing/session/SessionRecipients.h"

void TSessionRecipients::UseFixed(const QStringList& AEntries, const QStringList& AColumns,
                                  const QList<QStringList>& AFields)
{
    FFixed.emplace(AEntries, AColumns, AFields);
    FLiveAtStart.clear();
    for (const QString& entry : AEntries)
        FLiveAtStart.insert(entry, 0);
    for (const QString& entry : FLive.Entries())
        if (const auto counted = FLiveAtStart.find(entry); counted != FLiveAtStart.end())
            ++*counted;
}

QString TSessionRecipients::At(int APosition) const
{
    if (!FFixed)
        return TFixedRecipients({}).At(APosition);
    return FFixed->At(APosition);
}

TRecipientFields TSessionRecipients::FieldsAt(int APosition) const
{
    return FFixed ? FFixed->FieldsAt(APosition) : TRecipientFields();
}

bool TSessionRecipients::Removed(int APosition) const
{
    const QString entry = At(APosition);
    const int atStart = FLiveAtStart.value(entry);
    if (atStart == 0)
        return false; // not taken from the live list (a retried run over entries not listed)
    int now = 0;
    for (const QString& listed : FLive.Entries())
        if (listed == entry && ++now >= atStart)
            return false;
    return true;
}
