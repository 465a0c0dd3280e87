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
// - fields: a list read from a table has columns (Columns()) and, per entry, one value per
//   column, which move with their entry through every change (sorting, inserts, removes,
//   Replace). Column names are unique ignoring letter case. Entries added without fields (Add,
//   the line-list AddNew) have empty ones. The columns only grow while the list lives: a
//   table merged in (AddNew with columns) appends the columns the list lacks; Assign, AssignTable
//   and Clear set them anew.
// Entries and fields are the user's text (untrusted), kept as given and never interpreted. Each
// text is held once; the index shares it, so an entry costs its text and some 60 bytes, and a
// list with columns 24 bytes more per entry and its values.
//
// Views follow through the signals, which map one to one onto a list model's notifications.
// Every change of the entries is announced before it happens and reported after it, with
// CurrentIndex() valid at each report; bulk operations send a few signals, never one per entry.
// Columns appended by a merge are announced (ColumnsAboutToBeInserted / ColumnsInserted) before
// the rows that bring them; every other change of the columns is part of a reset.
// After that comes CurrentChanged when the current row moved, then Changed() once per call that
// changed the entries, their fields or the sorted mode.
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
    // The values of every entry, in the entries' order, each in the order of Columns() and
    // possibly shorter than it (missing values at the end are empty); empty while the list has
    // no columns. Shared with the list, as Entries() is.
    const QList<QStringList>& FieldValues() const { return FValues; }
    // The value of column AColumn of the entry at ARow; empty for a value not held. No check.
    QString FieldValue(int ARow, int AColumn) const;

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
    // A table merged in: as AddNew above, each text added with its values (AFields[i] belongs
    // to ATexts[i], in the order of AColumns; a shorter row reads as padded with empty values).
    // When something is added, the columns become the list's followed by those of AColumns it
    // lacks (compared ignoring letter case); entries listed before get empty values for them.
    // A column named twice in AColumns keeps its first values.
    int AddNew(const QStringList& AColumns, const QStringList& ATexts,
               const QList<QStringList>& AFields, QStringList* VAdded = nullptr);
    // Replaces all entries by ATexts, in their order (sorted in sorted mode), without checks;
    // the first entry becomes current. The list has no columns afterwards.
    void Assign(const QStringList& ATexts);
    // Assign with fields: the columns become AColumns (a repeated name keeps its first column)
    // and ATexts[i] gets AFields[i] (a missing row reads as empty values).
    void AssignTable(const QStringList& AColumns, const QStringList& ATexts,
                     const QList<QStringList>& AFields);
    // Replaces the text of the entry at AIndex, which keeps its fields; in sorted mode it moves
    // to its place and becomes current. Throws EListError for a position that does not exist.
    void Replace(int AIndex, const QString& AText);
    // Throws EListError for a position that does not exist.
    void RemoveAt(int AIndex);
    // Removes the entries at ARows (any order, repeats allowed; a view's selection). Throws
    // EListError, before removing anything, when one of them does not exist. A removed current
    // entry passes the mark to the nearest kept entry above it, else to the first entry.
    void RemoveRows(QList<int> ARows);
    // Removes every entry and the columns.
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
    // Columns AFirst to ALast (positions in Columns(), inclusive) are about to be appended /
    // have been appended; every entry listed has empty values for them.
    void ColumnsAboutToBeInserted(int AFirst, int ALast);
    void ColumnsInserted(int AFirst, int ALast);
    // All entries (and the columns) are about to be replaced / have been replaced.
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
        // Folding maps each code point to one, as compare() does: this is the equality of the
        // folded texts without making them (a hash look-up compares several keys).
        friend bool operator==(const TCaseless& A, const TCaseless& B)
        {
            return A.Text.compare(B.Text, Qt::CaseInsensitive) == 0;
        }
        friend size_t qHash(const TCaseless& AKey, size_t ASeed)
        {
            return FoldedHash(AKey.Text, ASeed);
        }
        // The hash of AText's folded form, made without a folded copy on the heap.
        static size_t FoldedHash(const QString& AText, size_t ASeed);
    };
    static QString Folded(const QString& AText) { return AText.toCaseFolded(); }

    // Incoming columns against the list's: the columns after a merge, and for each incoming
    // column its position among them (-1: a repeated name, dropped).
    struct TColumnMerge {
        QStringList Columns;
        QList<int> Positions;
        bool Identity = true; // the incoming rows can be taken as they are
    };
    static TColumnMerge MergeColumns(const QStringList& AListed, const QStringList& AIncoming);
    static QStringList Remapped(const QStringList& AValues, const TColumnMerge& AMerge);

    // The single changes the public calls are made of; each sends its pair of signals and
    // leaves FCurrent valid. AValues: one per text while the list has columns, or empty for
    // texts without fields.
    // ACurrent: the current row afterwards, when not the one the rule gives.
    void InsertRows(int APosition, const QStringList& ATexts, const QList<QStringList>& AValues,
                    std::optional<int> ACurrent = std::nullopt);
    void RemoveRange(int AFirst, int ALast, std::optional<int> ACurrent = std::nullopt);
    void Reorder(const QList<int>& ANewToOld);
    void ResetTo(const QStringList& ATexts, const QStringList& AColumns = {},
                 const QList<QStringList>& AValues = {});
    void AppendColumns(const QStringList& AColumns);
    bool HasFields() const { return !FColumns.isEmpty(); }
    QStringList ValuesAt(int ARow) const;

    void CheckIndex(int AIndex) const;
    int SortedPosition(const QString& AText) const;
    // Rows of ATexts in sorted order: result[new row] = old row; equal entries keep their order.
    QList<int> SortOrder(const QStringList& ATexts) const;
    QList<int> MergeOrder(const QStringList& ATexts) const;
    template <typename T>
    static QList<T> InOrder(const QList<T>& AItems, const QList<int>& ANewToOld);
    // Texts already counted in the index, with their values as InsertRows takes them.
    void AddUnchecked(const QStringList& ATexts, const QList<QStringList>& AValues);
    void AssignSorted(const QStringList& ATexts, const QStringList& AColumns,
                      const QList<QStringList>& AValues);
    void RemoveScattered(const QList<int>& ASortedRows);
    void FinishChange(int ACurrentBefore);

    void EnsureIndex() const;
    void IndexAdd(const QString& AText);
    void IndexRemove(const QString& AText);

    QStringList FTexts;
    QStringList FColumns;
    // One per entry while FColumns is not empty, else empty.
    QList<QStringList> FValues;
    int FCurrent = -1;
    bool FSorted = false;
    QCollator FCollator;

    // Entry -> how many entries are the same as it; valid while FIndexed.
    mutable QHash<TCaseless, int> FFolded;
    mutable bool FIndexed = true;
};
