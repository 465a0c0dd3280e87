#pragma once
// Defines TSessionRecipients: the recipients a run of the window reads. Every run (new, resumed,
// retried) goes over its own list, fixed when it starts; the session's live list only tells
// which of those entries the user removed during the run (a delete, or a modify that changed
// the text), so that they are skipped: an Add or the sorting it switches on changes nothing.
// Thread: the session's.

#include "mailing/run/RecipientSource.h"
#include "mailing/session/EntryList.h"

#include <QHash>

#include <optional>

class TSessionRecipients : public TRecipientSource {
public:
    explicit TSessionRecipients(const TEntryList& ALive) : FLive(ALive) {}

    // The run's list from now on, with the fields of its entries (AFields[i] holds the values
    // of AEntries[i] for AColumns; none for a list without fields); the live list's entries are
    // counted as they are now.
    void UseFixed(const QStringList& AEntries, const QStringList& AColumns = {},
                  const QList<QStringList>& AFields = {});

    int Count() const override { return FFixed ? FFixed->Count() : 0; }
    QString At(int APosition) const override;
    TRecipientFields FieldsAt(int APosition) const override;
    // An entry is removed when the live list holds fewer entries of its exact text than at the
    // start. Looks through the live list once per call (once per turn of the run).
    bool Removed(int APosition) const override;

private:
    const TEntryList& FLive;
    std::optional<TFixedRecipients> FFixed;
    QHash<QString, int> FLiveAtStart; // texts of the run's list -> entries of the live list
};
