/*
 * Serves the texts in FTexts to the view and announces changes to it. Row changes stand between a
 * begin and an end call, from which views and persistent indexes are adjusted; text and mark
 * changes are reported with dataChanged. Marks are looked up by text at display time, so moved
 * rows need no update of FMarked.
 */
#include "app/EntryListModel.h"

#include <QGuiApplication>
#include <QPalette>

TEntryListModel::TEntryListModel(QObject* AParent) : QAbstractListModel(AParent) {}

int TEntryListModel::rowCount(const QModelIndex& AParent) const
{
    // The list is flat: an entry has no children, so a valid parent has no rows.
    return AParent.isValid() ? 0 : Count();
}

QVariant TEntryListModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= Count())
        return {};
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FTexts[AIndex.row()];
    case Qt::ForegroundRole:
        // Greyed as a disabled entry is, yet still selectable, so that it can be removed.
        if (Marked(AIndex.row()))
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::ToolTipRole:
        return Marked(AIndex.row()) ? QVariant(FMarkedToolTip) : QVariant();
    default:
        return {};
    }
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
    // With no texts the range below would end before it starts. Two texts added to three rows give
    // the range 3 to 4.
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

void TEntryListModel::SetMarked(const QSet<QString>& ATexts, const QString& AToolTip)
{
    if (ATexts == FMarked && AToolTip == FMarkedToolTip)
        return;
    FMarked = ATexts;
    FMarkedToolTip = AToolTip;
    // The whole range is reported, as old and new marks can be on any row; an empty list has no
    // first row to name.
    if (Count() > 0)
        emit dataChanged(index(0), index(Count() - 1), {Qt::ForegroundRole, Qt::ToolTipRole});
}

void TEntryListModel::Reset(const QStringList& ATexts)
{
    beginResetModel();
    FTexts = ATexts;
    endResetModel();
}
