#pragma once
// The entries of a list control as a model for a QListView: each entry's text is held once, in
// one list, and shown as plain text; rows can be selected but not edited in place. TEntryList
// makes every change and keeps its own rules; the model checks nothing (rows passed in exist).
// Some entries may be marked (an attachment whose file is gone): shown greyed, with a tooltip.

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>

class TEntryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit TEntryListModel(QObject* AParent = nullptr);

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

    int Count() const { return int(FTexts.size()); }
    const QString& Text(int ARow) const { return FTexts[ARow]; }
    // Shares the texts: no copy of the entries is made.
    const QStringList& Texts() const { return FTexts; }

    // ARow from 0 to Count().
    void InsertRow(int ARow, const QString& AText);
    void AppendRows(const QStringList& ATexts);
    void SetText(int ARow, const QString& AText);
    void RemoveRow(int ARow);
    // All rows at once; views forget their selection and current row, as after a model reset.
    void Reset(const QStringList& ATexts);

    // Rows whose text is in ATexts (compared exactly) show greyed with AToolTip; the marks
    // follow the texts, not the rows. Replaces the marks set before.
    void SetMarked(const QSet<QString>& ATexts, const QString& AToolTip);
    bool Marked(int ARow) const { return FMarked.contains(FTexts[ARow]); }

private:
    QStringList FTexts;
    QSet<QString> FMarked;
    QString FMarkedToolTip;
};
