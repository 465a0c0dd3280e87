#pragma once
// Shows a TEntryList in a list or tree view: gives the view a model of the list
// (TEntryListAdapter), keeps the view's current row on the list's current entry (scrolled into
// view when the list moves it, the selection left as it is) and passes the row the user makes
// current (mouse, keys) back to the list. The selection belongs to the view; SelectedRows() is
// what TEntryList::RemoveRows takes to remove it.
//
// A tree view (QTreeView) shows the list's fields as columns after the entry, with a header,
// while the list has any; without fields the header is hidden and the view looks like a plain
// list. In sorted mode the header's sections can be clicked to show the rows ordered by that
// column (the view's order only: the list keeps its own, which a run follows). The entry
// column ascending is the list's own order; any other puts a sorting model between the list's
// model and the view, and then every row passes through it (ListRow, ViewIndex).
// Thread: the main thread (widgets).

#include "app/EntryListAdapter.h"

#include <QHash>
#include <QItemSelection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemView;
class QHeaderView;
class QModelIndex;
class QSortFilterProxyModel;

class TEntryListView : public QObject {
    Q_OBJECT

public:
    // The view keeps its owner and gets its model (owned by this object) here, replacing the
    // one it had; the list must outlive this object.
    TEntryListView(QAbstractItemView* AView, TEntryList& AList, QObject* AParent = nullptr);

    TEntryList& List() const { return FList; }
    TEntryListAdapter& Model() const { return *FModel; }
    // The selected rows of the list, ascending, each once.
    QList<int> SelectedRows() const;
    // See TEntryListAdapter::SetMarked.
    void SetMarked(const QHash<QString, QString>& AToolTips);
    // The list's row of an index of the view's model, and the view's index (column 0) of a row.
    int ListRow(const QModelIndex& AIndex) const;
    QModelIndex ViewIndex(int ARow) const;
    // Whether the view shows the rows in another order than the list's (sorted by a column).
    bool SortedByColumn() const { return FSorter != nullptr; }

private:
    void ShowCurrent(bool AScroll);
    void TakeCurrent(const QModelIndex& ACurrent);
    QHeaderView* Header() const;
    void ShowColumns();
    void SortBy(int ASection, Qt::SortOrder AOrder);
    void Show(QSortFilterProxyModel* ASorter);
    QItemSelection ViewSelection(const QList<int>& ARows) const;

    QPointer<QAbstractItemView> FView;
    TEntryList& FList;
    TEntryListAdapter* FModel;
    QSortFilterProxyModel* FSorter = nullptr; // while sorted by a column
    int FColumnsShown = 0;                    // the list's columns the header was set up for
    // Between the list's announcement of a change and its report: the view moves its current
    // row on its own then (a removed row passes it on), which is no choice of the user's.
    bool FListChanging = false;
};
