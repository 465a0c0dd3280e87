#pragma once
// The entries of a list control with the rules the recipient and attachment lists share:
// - a current entry (the focus mark), which exists whenever the list is not empty and is
//   independent of the selection;
// - a sorted mode, off at first and, once switched on, on for good: alphabetical ignoring
//   letter case by the user's locale, new entries going to their place by binary search;
// - a duplicate rule: two entries are the same when their whole texts are equal ignoring
//   letter case. A case-folded index kept in step with the control answers it, so no command
//   searches the list entry by entry (lists hold tens of thousands of entries).
// Entries are the user's text, shown as plain text and never interpreted.

#include "platform/CvException.h"

#include <QCollator>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class QListWidget;

CV_DECLARE_EXCEPTION(EListError, ECvException)

class TEntryList {
public:
    // The control stays owned by its window and must outlive this object; all changes to its
    // entries go through here.
    explicit TEntryList(QListWidget* AList);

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

private:
    struct TRow {
        QString Text;
        bool Selected;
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

    QListWidget* FList;
    QCollator FCollator;
    bool FSorted = false;
    QHash<QString, int> FFolded; // case-folded entry -> how many entries have it
};
