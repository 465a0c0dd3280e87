#pragma once
// The entries of the recipient list or the attachment list, with the rules both lists share,
// kept below any window:
// - a current entry (the focus mark), which exists whenever the list is not empty (the first
//   entry until something moves it) and is independent of any view's selection;
// - a sorted mode, off at first and, once switched on, on for good: alphabetical ignoring
//   letter case by the user's locale, new entries going to their place by binary search;
// - a duplicate rule: two entries are the same when their whole texts are equal ignoring
//   letter case. A case-folded index kept in step with the entries answers it, so no command
//   searches the list entry by entry (lists hold up to millions of entries). A list loaded
//   whole (Assign, as at start-up) gets its index at the first search that needs one, so a
//   start and a close with a long list never build it.
// Entries are the user's text (untrusted), kept as given and never interpreted. Each text is
// held once; the index shares it, so an entry costs its text and some 60 bytes.
//
// Views follow through the signals, which map one to one onto a list model's notifications.
// Every change of the entries is announced before it happens and reported after it, with
// CurrentIndex() valid at each report; bulk operations send a few signals, never one per entry.
// After that comes CurrentChanged when the current row moved, then Changed() once per call that
// changed the entries or the sorted mode.
// Thread: the one the object lives on; every call and every signal happens there.

#include "mailing/text/RecipientFields.h"
#include "platform/CvException.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

CV_DECLARE_EXCEPTION(EListError, ECvException)

class TEntryList : public QObject {
    Q_OBJECT

public:
    explicit TEntryList(QObject* AParent = nullptr);

    int Count() const { return static_cast<int>(FTexts.size()); }
    // Throws EListError "List index out of bounds (<index>)" for a position that does not exist.
    QString Entry(int AIndex) const;
    // Shared with the list: no copy of the entries is made.
    const QStringList& Entries() const { return FTexts; }

    // The list's field columns (a list read from a table); empty for a list without fields.
    const QStringList& Columns() const { return FColumns; }
    // The fields of the entry at AIndex, one value per column. Throws EListError for a position
    // that does not exist.
    TRecipientFields Fields(int AIndex) const;

    // Duplicate rule.
    bool Contains(const QString& AText) const;
    // Position of an entry that is the same as AText, or -1.
    int IndexOf(const QString& AText) const;

    // -1 only when the list is empty.
    int CurrentIndex() const { return FCurrent; }
    // Moves the focus mark; a position that does not exist is ignored. Sends CurrentChanged
    // even when the entry was current already, so that a view scrolls it into view again.
    void MakeCurrent(int AIndex);
    // MakeCurrent on the entry that is the same as AText, when there is one.
    void MakeCurrentIfListed(const QString& AText);

    bool Sorted() const { return FSorted; }
    // The first call reorders the list; the current entry stays current.
    void SwitchSortedOn();

    // Adds AText without any check, at the end or, in sorted mode, at its place.
    void Add(const QString& AText);
    // Adds, in order, each text that is neither empty nor the same as an entry already listed
    // (including one added earlier from ATexts). Returns the number added; the texts added go
    // to *VAdded when given.
    int AddNew(const QStringList& ATexts, QStringList* VAdded = nullptr);
    // Replaces all entries by ATexts, in their order (sorted in sorted mode), without checks;
    // the first entry becomes current.
    void Assign(const QStringList& ATexts);
    // Replaces the text of the entry at AIndex; in sorted mode it moves to its place and
    // becomes current. Throws EListError for a position that does not exist.
    void Replace(int AIndex, const QString& AText);
    // Throws EListError for a position that does not exist.
    void RemoveAt(int AIndex);
    // Removes the entries at ARows (any order, repeats allowed; a view's selection). Throws
    // EListError, before removing anything, when one of them does not exist. A removed current
    // entry passes the mark to the nearest kept entry above it, else to the first entry.
    void RemoveRows(QList<int> ARows);
    void Clear();

signals:
    // Rows AFirst to ALast (inclusive) are about to be inserted / have been inserted.
    void RowsAboutToBeInserted(int AFirst, int ALast);
    void RowsInserted(int AFirst, int ALast);
    void RowsAboutToBeRemoved(int AFirst, int ALast);
    void RowsRemoved(int AFirst, int ALast);
    void RowChanged(int ARow);
    // The same number of entries in another order (sorting, a bulk rebuild). AOldToNew[r] is
    // the new row of the entry that was at row r.
    void AboutToReorder();
    void Reordered(const QList<int>& AOldToNew);
    // All entries are about to be replaced / have been replaced.
    void AboutToReset();
    void ResetDone();
    // The current entry, or its row, changed; also sent by every MakeCurrent.
    void CurrentChanged(int ARow);
    void Changed();

private:
    // An entry's text as a key that hashes and compares case-folded. It shares the entry's
    // text: the index holds no second copy of it.
    struct TCaseless {
        QString Text;
        friend bool operator==(const TCaseless& A, const TCaseless& B)
        {
            return A.Text.toCaseFolded() == B.Text.toCaseFolded();
        }
        friend size_t qHash(const TCaseless& AKey, size_t ASeed)
        {
            return qHash(AKey.Text.toCaseFolded(), ASeed);
        }
    };
    static QString Folded(const QString& AText) { return AText.toCaseFolded(); }

    // The single changes the public calls are made of; each sends its pair of signals and
    // leaves FCurrent valid.
    // ACurrent: the current row afterwards, when not the one the rule gives.
    void InsertRows(int APosition, const QStringList& ATexts,
                    std::optional<int> ACurrent = std::nullopt);
    void RemoveRange(int AFirst, int ALast, std::optional<int> ACurrent = std::nullopt);
    void Reorder(const QList<int>& ANewToOld);
    void ResetTo(const QStringList& ATexts);

    void CheckIndex(int AIndex) const;
    int SortedPosition(const QString& AText) const;
    // Rows of ATexts in sorted order: result[new row] = old row; equal entries keep their order.
    QList<int> SortOrder(const QStringList& ATexts) const;
    QList<int> MergeOrder(const QStringList& ATexts) const;
    static QStringList InOrder(const QStringList& ATexts, const QList<int>& ANewToOld);
    void AddUnchecked(const QStringList& ATexts);
    void RemoveScattered(const QList<int>& ASortedRows);
    void FinishChange(int ACurrentBefore);

    void EnsureIndex() const;
    void IndexAdd(const QString& AText);
    void IndexRemove(const QString& AText);

    QStringList FTexts;
    QStringList FColumns;
    int FCurrent = -1;
    bool FSorted = false;
    QCollator FCollator;

    // Entry -> how many entries are the same as it; valid while FIndexed.
    mutable QHash<TCaseless, int> FFolded;
    mutable bool FIndexed = true;
};
