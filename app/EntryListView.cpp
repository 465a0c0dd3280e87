#include "app/EntryListView.h"

#include <QItemSelectionModel>
#include <QListView>

#include <algorithm>

TEntryListView::TEntryListView(QListView* AView, TEntryList& AList, QObject* AParent)
    : QObject(AParent), FView(AView), FList(AList)
{
    // Slots run in the order they were connected: these before the model's, so that the guard
    // is up when the view hears of the change...
    const auto Changing = [this] { FListChanging = true; };
    connect(&AList, &TEntryList::RowsAboutToBeInserted, this, Changing);
    connect(&AList, &TEntryList::RowsAboutToBeRemoved, this, Changing);
    connect(&AList, &TEntryList::AboutToReorder, this, Changing);
    connect(&AList, &TEntryList::AboutToReset, this, Changing);
    FModel = new TEntryListAdapter(AList, this);
    // ...and these after, when the view has taken the change in.
    const auto Changed = [this] {
        FListChanging = false;
        ShowCurrent(false);
    };
    connect(&AList, &TEntryList::RowsInserted, this, Changed);
    connect(&AList, &TEntryList::RowsRemoved, this, Changed);
    connect(&AList, &TEntryList::Reordered, this, Changed);
    connect(&AList, &TEntryList::ResetDone, this, Changed);
    connect(&AList, &TEntryList::CurrentChanged, this, [this] { ShowCurrent(true); });
    AView->setModel(FModel);
    connect(AView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TEntryListView::TakeCurrent);
    ShowCurrent(false);
}

void TEntryListView::ShowCurrent(bool AScroll)
{
    const int Row = FList.CurrentIndex();
    if (!FView || Row < 0)
        return;
    const QModelIndex Index = FModel->index(Row);
    FView->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::NoUpdate);
    if (AScroll)
        FView->scrollTo(Index);
}

void TEntryListView::TakeCurrent(const QModelIndex& ACurrent)
{
    if (FListChanging || !ACurrent.isValid() || ACurrent.row() == FList.CurrentIndex())
        return;
    FList.MakeCurrent(ACurrent.row());
}

QList<int> TEntryListView::SelectedRows() const
{
    QList<int> Rows;
    if (!FView)
        return Rows;
    // By ranges: a selection of every entry is one range, not a million indexes.
    for (const QItemSelectionRange& Range : FView->selectionModel()->selection()) {
        for (int Row = Range.top(); Row <= Range.bottom(); ++Row)
            Rows << Row;
    }
    std::sort(Rows.begin(), Rows.end());
    Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
    return Rows;
}

void TEntryListView::SetMarked(const QHash<QString, QString>& AToolTips)
{
    FModel->SetMarked(AToolTips);
}

// Compiled here rather than with the other generated code of app/, which includes the window's
// headers and with them its own list class of the same name (app/EntryList.h).
