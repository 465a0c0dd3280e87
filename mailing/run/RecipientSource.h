#pragma once
// The recipient list a run reads at each recipient's turn: the run's own list, fixed at its
// start, and whether an entry has been removed meanwhile from the list it was taken from.

#include "mailing/text/RecipientFields.h"
#include "platform/CvException.h"

#include <QString>
#include <QStringList>

class TRecipientSource {
public:
    virtual ~TRecipientSource() = default;
    virtual int Count() const = 0;
    // Throws ECvException (the list's own error) for a position that does not exist.
    virtual QString At(int APosition) const = 0;
    // The fields of the entry at APosition (none for a list without columns).
    virtual TRecipientFields FieldsAt(int APosition) const
    {
        (void)APosition;
        return {};
    }
    // The entry at APosition has left the list it was taken from since the run started (it is
    // then skipped when its turn comes).
    virtual bool Removed(int APosition) const
    {
        (void)APosition;
        return false;
    }
};

class TFixedRecipients : public TRecipientSource {
public:
    explicit TFixedRecipients(QStringList AEntries) : FEntries(std::move(AEntries)) {}
    // AFields[i] holds the values of AEntries[i] for AColumns.
    TFixedRecipients(QStringList AEntries, QStringList AColumns, QList<QStringList> AFields)
        : FEntries(std::move(AEntries)), FColumns(std::move(AColumns)), FFields(std::move(AFields))
    {
    }
    int Count() const override { return int(FEntries.size()); }
    // Throws ECvException "List index out of bounds (<position>)".
    QString At(int APosition) const override;
    TRecipientFields FieldsAt(int APosition) const override;
    const QStringList& Entries() const { return FEntries; }
    const QStringList& Columns() const { return FColumns; }
    const QList<QStringList>& Fields() const { return FFields; }

private:
    QStringList FEntries;
    QStringList FColumns;
    QList<QStringList> FFields;
};
