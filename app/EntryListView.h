#pragma once
// Shows a TEntryList in a QListView: gives the view a model of the list (TEntryListAdapter),
// keeps the view's current row on the list's current entry (scrolled into view when the list
// moves it, the selection left as it is) and passes the row the user makes current (mouse,
// keys) back to the list. The selection belongs to the view; SelectedRows() is what
// TEntryList::RemoveRows takes to remove it.
// Thread: the main thread (widgets).

#include "app/EntryListAdapter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QListView;
class QModelIndex;

class TEntryListView : public QObject {
    Q_OBJECT

public:
    // The view keeps its owner and gets its model (owned by this object) here, replacing the
    // one it had; the list must outlive this object.
    TEntryListView(QListView* AView, TEntryList& AList, QObject* AParent = nullptr);

    TEntryList& List() const { return FList; }
    TEntryListAdapter& Model() const { return *FModel; }
    // The selected rows, ascending, each once.
    QList<int> SelectedRows() const;
    // See TEntryListAdapter::SetMarked.
    void SetMarked(const QHash<QString, QString>& AToolTips);

private:
    void ShowCurrent(bool AScroll);
    void TakeCurrent(const QModelIndex& ACurrent);

    QPointer<QListView> FView;
    TEntryList& FList;
    TEntryListAdapter* FModel;
    // Between the list's announcement of a change and its report: the view moves its current
    // row on its own then (a removed row passes it on), which is no choice of the user's.
    bool FListChanging = false;
};
