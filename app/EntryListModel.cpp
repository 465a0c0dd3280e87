#include "app/EntryListModel.h"

TEntryListModel::TEntryListModel(QObject* AParent) : QAbstractListModel(AParent) {}

int TEntryListModel::rowCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : Count();
}

QVariant TEntryListModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= Count() ||
        (ARole != Qt::DisplayRole && ARole != Qt::EditRole))
        return {};
    return FTexts[AIndex.row()];
}

Qt::ItemFlags TEntryListModel::flags(const QModelIndex& AIndex) const
{
    return AIndex.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void TEntryListModel::InsertRow(int ARow, const QString& AText)
{
    beginInsertRows(QModelIndex(), ARow, ARow);
    FTexts.insert(ARow, AText);
    endInsertRows();
}

void TEntryListModel::AppendRows(const QStringList& ATexts)
{
    if (ATexts.isEmpty())
        return;
    beginInsertRows(QModelIndex(), Count(), Count() + int(ATexts.size()) - 1);
    if (FTexts.isEmpty())
        FTexts = ATexts; // shared, not copied
    else
        FTexts += ATexts;
    endInsertRows();
}

void TEntryListModel::SetText(int ARow, const QString& AText)
{
    FTexts[ARow] = AText;
    const QModelIndex changed = index(ARow);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

void TEntryListModel::RemoveRow(int ARow)
{
    beginRemoveRows(QModelIndex(), ARow, ARow);
    FTexts.removeAt(ARow);
    endRemoveRows();
}

void TEntryListModel::Reset(const QStringList& ATexts)
{
    beginResetModel();
    FTexts = ATexts;
    endResetModel();
}
