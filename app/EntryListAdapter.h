#pragma once
// A TEntryList as a model for a list or tree view: the list's signals forwarded one to one, so
// that a view's selection and current row (persistent indexes) follow the entries through every
// change, sorting included. Column 0 is the entry; a list with fields has one more column per
// field (headers: "Entry", then the list's column names). Holds no copy of the texts: it reads
// them from the list. Rows are shown as plain text and can be selected but not edited in place.
// Some entries may be marked (an attachment whose file is gone): the whole row shown greyed,
// with a tooltip.
// Thread: the list's, which is the main thread when a view shows it.

#include "mailing/session/EntryList.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <functional>

class TEntryListAdapter : public QAbstractTableModel {
    Q_OBJECT

public:
    // AList must outlive the adapter.
    explicit TEntryListAdapter(TEntryList& AList, QObject* AParent = nullptr);

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

    TEntryList& List() const { return FList; }

    // Rows whose text is a key of AToolTips (compared exactly) show greyed with its tooltip;
    // the marks follow the texts, not the rows. Replaces the marks set before.
    void SetMarked(const QHash<QString, QString>& AToolTips);
    // Rows whose text ARule holds for show the same way, with AToolTip; ARule is asked only for
    // rows a view shows, and again at each showing (it must be cheap and have no effects).
    void SetMarkRule(std::function<bool(const QString&)> ARule, const QString& AToolTip);
    bool Marked(int ARow) const;

private:
    void ForwardReorder(const QList<int>& AOldToNew);
    void MarksChanged();

    TEntryList& FList;
    QHash<QString, QString> FMarked;
    std::function<bool(const QString&)> FMarkRule;
    QString FMarkRuleToolTip;
};
