#include "app/EntryListAdapter.h"

#include <QGuiApplication>
#include <QPalette>

TEntryListAdapter::TEntryListAdapter(TEntryList& AList, QObject* AParent)
    : QAbstractTableModel(AParent), FList(AList)
{
    connect(&AList, &TEntryList::RowsAboutToBeInserted, this,
            [this](int AFirst, int ALast) { beginInsertRows({}, AFirst, ALast); });
    connect(&AList, &TEntryList::RowsInserted, this, [this] { endInsertRows(); });
    connect(&AList, &TEntryList::RowsAboutToBeRemoved, this,
            [this](int AFirst, int ALast) { beginRemoveRows({}, AFirst, ALast); });
    connect(&AList, &TEntryList::RowsRemoved, this, [this] { endRemoveRows(); });
    connect(&AList, &TEntryList::RowChanged, this, [this](int ARow) {
        emit dataChanged(index(ARow, 0), index(ARow, 0), {Qt::DisplayRole, Qt::EditRole});
    });
    // List columns follow the entry's column.
    connect(&AList, &TEntryList::ColumnsAboutToBeInserted, this,
            [this](int AFirst, int ALast) { beginInsertColumns({}, AFirst + 1, ALast + 1); });
    connect(&AList, &TEntryList::ColumnsInserted, this, [this] { endInsertColumns(); });
    connect(&AList, &TEntryList::AboutToReorder, this,
            [this] { emit layoutAboutToBeChanged({}, VerticalSortHint); });
    connect(&AList, &TEntryList::Reordered, this, &TEntryListAdapter::ForwardReorder);
    connect(&AList, &TEntryList::AboutToReset, this, [this] { beginResetModel(); });
    connect(&AList, &TEntryList::ResetDone, this, [this] { endResetModel(); });
}

// Only the persistent indexes that exist are moved (a view's selection and current row, a few
// as a rule), not one per entry.
void TEntryListAdapter::ForwardReorder(const QList<int>& AOldToNew)
{
    const QModelIndexList From = persistentIndexList();
    QModelIndexList To;
    To.reserve(From.size());
    for (const QModelIndex& Index : From)
        To << index(AOldToNew[Index.row()], Index.column());
    changePersistentIndexList(From, To);
    emit layoutChanged({}, VerticalSortHint);
}

int TEntryListAdapter::rowCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : FList.Count();
}

int TEntryListAdapter::columnCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : 1 + static_cast<int>(FList.Columns().size());
}

QVariant TEntryListAdapter::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole || ASection < 0 ||
        ASection > FList.Columns().size())
        return {};
    return ASection == 0 ? QStringLiteral("Entry") : FList.Columns()[ASection - 1];
}

QVariant TEntryListAdapter::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= FList.Count())
        return {};
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (AIndex.column() > 0)
            return FList.FieldValue(AIndex.row(), AIndex.column() - 1);
        return FList.Entries()[AIndex.row()];
    case Qt::ForegroundRole:
        // Greyed as a disabled entry is, yet still selectable, so that it can be removed.
        if (Marked(AIndex.row()))
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::ToolTipRole:
        if (const auto Mark = FMarked.constFind(FList.Entries()[AIndex.row()]);
            Mark != FMarked.cend())
            return *Mark;
        return Marked(AIndex.row()) ? QVariant(FMarkRuleToolTip) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TEntryListAdapter::flags(const QModelIndex& AIndex) const
{
    return AIndex.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

bool TEntryListAdapter::Marked(int ARow) const
{
    const QString& text = FList.Entries()[ARow];
    return FMarked.contains(text) || (FMarkRule && FMarkRule(text));
}

void TEntryListAdapter::SetMarkRule(std::function<bool(const QString&)> ARule,
                                    const QString& AToolTip)
{
    FMarkRule = std::move(ARule);
    FMarkRuleToolTip = AToolTip;
    MarksChanged();
}

void TEntryListAdapter::MarksChanged()
{
    if (FList.Count() > 0)
        emit dataChanged(index(0, 0), index(FList.Count() - 1, columnCount() - 1),
                         {Qt::ForegroundRole, Qt::ToolTipRole});
}

void TEntryListAdapter::SetMarked(const QHash<QString, QString>& AToolTips)
{
    if (AToolTips == FMarked)
        return;
    FMarked = AToolTips;
    MarksChanged();
}

// Compiled here rather than with the other generated code of app/, which includes the window's
// headers and with them its own list class of the same name (app/EntryList.h).
