#pragma once
// Defines TSessionRecipients: the recipients a run reads, the session's live recipient list
// (edits during a wait count, as in every run started with Start) or a fixed list (a resumed
// run, Retry Failed).

#include "mailing/run/RecipientSource.h"
#include "mailing/session/EntryList.h"

#include <optional>

class TSessionRecipients : public TRecipientSource {
public:
    explicit TSessionRecipients(const TEntryList& ALive) : FLive(ALive) {}

    void UseLive() { FFixed.reset(); }
    void UseFixed(const QStringList& AEntries) { FFixed.emplace(AEntries); }

    int Count() const override { return FFixed ? FFixed->Count() : FLive.Count(); }
    QString At(int APosition) const override
    {
        return FFixed ? FFixed->At(APosition) : FLive.Entry(APosition);
    }

private:
    const TEntryList& FLive;
    std::optional<TFixedRecipients> FFixed;
};
