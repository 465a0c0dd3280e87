#pragma once
// The entries of a list control with the rules the recipient and attachment lists share:
// - a current entry (the focus mark), which exists whenever the list is not empty and is
//   independent of the selection;
// - a sorted mode, off at first and, once switched on, on for good: alphabetical ignoring
//   letter case by the user's locale, new entries going to their place by binary search;
// - a duplicate rule: two entries are the same when their whole texts are equal ignoring
//   letter case. A case-folded index kept in step with the entries answers it, so no command
//   searches the list entry by entry (lists hold up to millions of entries). A list loaded
//   whole (Assign, as at start-up) gets its index at the first search that needs one, so a
//   start and a close with a long list never build it.
// Entries are the user's text, shown as plain text and never interpreted. The control is a view
// of a model that holds each entry's text once (TEntryListModel); the index shares those texts,
// so an entry costs its text and some 60 bytes.

#include "platform/CvException.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class QListView;
class TEntryListModel;

CV_DECLARE_EXCEPTION(EListError, ECvException)

class TEntryList {
public:
    // The control stays owned by its window and must outlive this object; it gets its model
    // (owned by the control) here, and all changes to its entries go through here.
    explicit TEntryList(QListView* AList);

    int Count() const;
    // Throws EListError "List index out of bounds (<index>)" for a position that does not exist.
    QString Entry(int AIndex) const;
    QStringList Entries() const;

    // Duplicate rule.
    bool Contains(const QString& AText) const;
    // Position of an entry that is the same as AText, or -1.
    int IndexOf(const QString& AText) const;

    // -1 only when the list is empty.
    int CurrentIndex() const;
    // Moves the focus mark and scrolls the entry into view; the selection stays as it is.
    void MakeCurrent(int AIndex);
    // MakeCurrent on the entry that is the same as AText, when there is one.
    void MakeCurrentIfListed(const QString& AText);

    bool Sorted() const { return FSorted; }
    // The first call reorders the list.
    void SwitchSortedOn();

    // Adds AText without any check, at the end or, in sorted mode, at its place.
    void Add(const QString& AText);
    // Adds, in order, each text that is neither empty nor the same as an entry already listed
    // (including one added earlier from ATexts). Returns the number added.
    int AddNew(const QStringList& ATexts);
    // Replaces all entries by ATexts, in their order (sorted in sorted mode), without checks.
    void Assign(const QStringList& ATexts);
    // Replaces the text of the entry at AIndex; in sorted mode it moves to its place.
    void Replace(int AIndex, const QString& AText);
    void RemoveAt(int AIndex);
    void RemoveSelected();
    void Clear();

    // Shows the entries whose text is in ATexts greyed, with AToolTip (TEntryListModel).
    void SetMarked(const QSet<QString>& ATexts, const QString& AToolTip);

private:
    struct TRow {
        QString Text;
        bool Selected;
    };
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
    int SortedPosition(const QString& AText) const;
    std::vector<TRow> Rows() const;
    void SortRows(std::vector<TRow>& VRows) const;
    void Rebuild(const std::vector<TRow>& ARows, int ACurrent);
    void AddBulk(const QStringList& ATexts);
    void IndexAdd(const QString& AText);
    void IndexRemove(const QString& AText);
    void EnsureCurrent();

    QListView* FList;
    TEntryListModel* FModel;
    QCollator FCollator;
    bool FSorted = false;
    void EnsureIndex() const;

    // Entry -> how many entries are the same as it; valid while FIndexed.
    mutable QHash<TCaseless, int> FFolded;
    mutable bool FIndexed = true;
};
