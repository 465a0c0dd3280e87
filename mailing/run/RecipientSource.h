#pragma once
// The recipient list a run reads at each recipient's turn: the window's live list (edits made
// during a wait count) or a fixed list (a resumed or retried run, the command line).

#include "platform/CvException.h"

#include <QString>
#include <QStringList>

class TRecipientSource {
public:
    virtual ~TRecipientSource() = default;
    virtual int Count() const = 0;
    // Throws ECvException (the list's own error) for a position that does not exist.
    virtual QString At(int APosition) const = 0;
};

class TFixedRecipients : public TRecipientSource {
public:
    explicit TFixedRecipients(QStringList AEntries) : FEntries(std::move(AEntries)) {}
    int Count() const override { return int(FEntries.size()); }
    // Throws ECvException "List index out of bounds (<position>)".
    QString At(int APosition) const override;
    const QStringList& Entries() const { return FEntries; }

private:
    QStringList FEntries;
};
