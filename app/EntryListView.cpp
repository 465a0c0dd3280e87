#include "app/EntryListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <algorithm>

TEntryListView::TEntryListView(QAbstractItemView* AView, TEntryList& AList, QObject* AParent)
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
    if (QHeaderView* ListHeader = Header()) {
        // Columns come with a reset or a merge; the sorted mode with any change.
        connect(&AList, &TEntryList::ResetDone, this, &TEntryListView::ShowColumns);
        connect(&AList, &TEntryList::ColumnsInserted, this, &TEntryListView::ShowColumns);
        connect(&AList, &TEntryList::Changed, this, &TEntryListView::ShowColumns);
        connect(ListHeader, &QHeaderView::sortIndicatorChanged, this, &TEntryListView::SortBy);
    }
    Show(nullptr);
    ShowColumns();
}

QHeaderView* TEntryListView::Header() const
{
    const auto* Tree = qobject_cast<QTreeView*>(FView.data());
    return Tree ? Tree->header() : nullptr;
}

// The header shows while there are columns; its sections sort only in sorted mode.
void TEntryListView::ShowColumns()
{
    QHeaderView* ListHeader = Header();
    if (!ListHeader)
        return;
    const int Columns = static_cast<int>(FList.Columns().size());
    const bool Sortable = Columns > 0 && FList.Sorted();
    if (ListHeader->isHidden() != (Columns == 0))
        ListHeader->setHidden(Columns == 0);
    if (ListHeader->sectionsClickable() != Sortable) {
        ListHeader->setSectionsClickable(Sortable);
        ListHeader->setSortIndicatorShown(Sortable);
        ListHeader->setSortIndicator(0, Qt::AscendingOrder); // the list's own order
    }
    if (!Sortable && FSorter)
        SortBy(0, Qt::AscendingOrder);
    // New columns, once they have rows (a merge brings its columns first): wide enough for what
    // the first rows hold; the user widens the rest.
    if (Columns > FColumnsShown && FList.Count() > 0) {
        ListHeader->resizeSections(QHeaderView::ResizeToContents);
        FColumnsShown = Columns;
    }
    FColumnsShown = std::min(FColumnsShown, Columns);
}

void TEntryListView::SortBy(int ASection, Qt::SortOrder AOrder)
{
    const bool ListOrder = ASection <= 0 && AOrder == Qt::AscendingOrder;
    if (ListOrder || FList.Columns().isEmpty() || !FList.Sorted()) {
        if (FSorter) {
            QSortFilterProxyModel* Sorter = FSorter;
            Show(nullptr);
            Sorter->deleteLater();
        }
        return;
    }
    if (FSorter) {
        FSorter->sort(ASection, AOrder);
        ShowCurrent(true);
        return;
    }
    auto* Sorter = new QSortFilterProxyModel(this);
    Sorter->setSortCaseSensitivity(Qt::CaseInsensitive);
    Sorter->setSortLocaleAware(true);
    Sorter->setSourceModel(FModel);
    Sorter->sort(ASection, AOrder);
    Show(Sorter);
}

// The view shows the list's model through ASorter (none: directly), with a new selection
// model, on which the selected rows and the current entry are put again.
void TEntryListView::Show(QSortFilterProxyModel* ASorter)
{
    if (!FView)
        return;
    const QList<int> Selected = SelectedRows();
    QItemSelectionModel* Old = FView->selectionModel();
    FSorter = ASorter;
    FView->setModel(FSorter ? static_cast<QAbstractItemModel*>(FSorter) : FModel);
    if (Old && Old != FView->selectionModel())
        Old->deleteLater();
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TEntryListView::TakeCurrent);
    FView->selectionModel()->select(ViewSelection(Selected),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ShowCurrent(false);
}

// The view's rows of the list's rows ARows, as runs: a selection of every entry stays one range.
QItemSelection TEntryListView::ViewSelection(const QList<int>& ARows) const
{
    QList<int> ViewRows;
    ViewRows.reserve(ARows.size());
    for (int Row : ARows)
        ViewRows << ViewIndex(Row).row();
    std::sort(ViewRows.begin(), ViewRows.end());
    QItemSelection Selection;
    const QAbstractItemModel* Shown = FView->model();
    for (qsizetype First = 0; First < ViewRows.size();) {
        qsizetype Last = First;
        while (Last + 1 < ViewRows.size() && ViewRows[Last + 1] == ViewRows[Last] + 1)
            ++Last;
        Selection.select(Shown->index(ViewRows[First], 0), Shown->index(ViewRows[Last], 0));
        First = Last + 1;
    }
    return Selection;
}

int TEntryListView::ListRow(const QModelIndex& AIndex) const
{
    if (!AIndex.isValid())
        return -1;
    return FSorter ? FSorter->mapToSource(AIndex).row() : AIndex.row();
}

QModelIndex TEntryListView::ViewIndex(int ARow) const
{
    const QModelIndex Index = FModel->index(ARow, 0);
    return FSorter ? FSorter->mapFromSource(Index) : Index;
}

void TEntryListView::ShowCurrent(bool AScroll)
{
    const int Row = FList.CurrentIndex();
    if (!FView || Row < 0)
        return;
    const QModelIndex Index = ViewIndex(Row);
    FView->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::NoUpdate);
    if (AScroll)
        FView->scrollTo(Index);
}

void TEntryListView::TakeCurrent(const QModelIndex& ACurrent)
{
    const int Row = ListRow(ACurrent);
    if (FListChanging || Row < 0 || Row == FList.CurrentIndex())
        return;
    FList.MakeCurrent(Row);
}

QList<int> TEntryListView::SelectedRows() const
{
    QList<int> Rows;
    if (!FView || !FView->selectionModel())
        return Rows;
    // By ranges: a selection of every entry is one range, not a million indexes.
    for (const QItemSelectionRange& Range : FView->selectionModel()->selection()) {
        for (int Row = Range.top(); Row <= Range.bottom(); ++Row)
            Rows << (FSorter ? ListRow(FSorter->index(Row, 0)) : Row);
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
