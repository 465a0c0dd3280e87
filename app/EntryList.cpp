#include "app/EntryList.h"

#include <QCollatorSortKey>
#include <QItemSelection>
#include <QListWidget>
#include <QLocale>

#include <algorithm>
#include <memory>

namespace {

// Above this many new entries a sorted list is rebuilt in one go instead of inserting each
// entry at its place (every insert shifts the control's rows).
constexpr qsizetype BulkThreshold = 64;

} // namespace

TEntryList::TEntryList(QListWidget* AList) : FList(AList), FCollator(QLocale::system())
{
    // Texts are compared case-folded as well: some locales' collators (the C locale's) ignore
    // the case setting.
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const QString& Text : Entries())
        IndexAdd(Text);
}

int TEntryList::Count() const
{
    return FList->count();
}

QString TEntryList::Entry(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return FList->item(AIndex)->text();
}

QStringList TEntryList::Entries() const
{
    QStringList Result;
    Result.reserve(Count());
    for (int I = 0; I < Count(); ++I)
        Result << FList->item(I)->text();
    return Result;
}

bool TEntryList::Contains(const QString& AText) const
{
    return FFolded.value(Folded(AText)) > 0;
}

int TEntryList::IndexOf(const QString& AText) const
{
    if (!Contains(AText))
        return -1;
    if (FSorted) {
        // Entries the collator calls equal sit together; the one we look for is usually there.
        for (int I = SortedPosition(AText) - 1;
             I >= 0 && FCollator.compare(Folded(FList->item(I)->text()), Folded(AText)) == 0; --I) {
            if (FList->item(I)->text().compare(AText, Qt::CaseInsensitive) == 0)
                return I;
        }
    }
    for (int I = 0; I < Count(); ++I) {
        if (FList->item(I)->text().compare(AText, Qt::CaseInsensitive) == 0)
            return I;
    }
    return -1;
}

int TEntryList::CurrentIndex() const
{
    return FList->currentRow();
}

void TEntryList::MakeCurrent(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    FList->setCurrentRow(AIndex, QItemSelectionModel::NoUpdate);
    FList->scrollToItem(FList->item(AIndex));
}

void TEntryList::MakeCurrentIfListed(const QString& AText)
{
    MakeCurrent(IndexOf(AText));
}

void TEntryList::SwitchSortedOn()
{
    if (FSorted)
        return;
    FSorted = true;
    std::vector<TRow> AllRows = Rows();
    const QString Current = CurrentIndex() >= 0 ? Entry(CurrentIndex()) : QString();
    SortRows(AllRows);
    Rebuild(AllRows, -1);
    MakeCurrentIfListed(Current);
}

// Upper bound: after every entry that the collator orders before or equal to AText.
int TEntryList::SortedPosition(const QString& AText) const
{
    const QString Key = Folded(AText);
    int Low = 0;
    int High = Count();
    while (Low < High) {
        const int Middle = Low + (High - Low) / 2;
        if (FCollator.compare(Folded(FList->item(Middle)->text()), Key) <= 0)
            Low = Middle + 1;
        else
            High = Middle;
    }
    return Low;
}

std::vector<TEntryList::TRow> TEntryList::Rows() const
{
    std::vector<TRow> Result;
    Result.reserve(Count());
    for (int I = 0; I < Count(); ++I)
        Result.push_back({FList->item(I)->text(), FList->item(I)->isSelected()});
    return Result;
}

void TEntryList::SortRows(std::vector<TRow>& VRows) const
{
    std::vector<std::pair<QCollatorSortKey, qsizetype>> Keys;
    Keys.reserve(VRows.size());
    for (std::size_t I = 0; I < VRows.size(); ++I)
        Keys.emplace_back(FCollator.sortKey(Folded(VRows[I].Text)), static_cast<qsizetype>(I));
    std::stable_sort(Keys.begin(), Keys.end(),
                     [](const auto& A, const auto& B) { return A.first.compare(B.first) < 0; });
    std::vector<TRow> Sorted;
    Sorted.reserve(VRows.size());
    for (const auto& Key : Keys)
        Sorted.push_back(std::move(VRows[Key.second]));
    VRows = std::move(Sorted);
}

// Refills the control in one go, which is far quicker than row by row for long lists.
void TEntryList::Rebuild(const std::vector<TRow>& ARows, int ACurrent)
{
    QStringList Texts;
    Texts.reserve(static_cast<qsizetype>(ARows.size()));
    for (const TRow& Row : ARows)
        Texts << Row.Text;
    FList->clear();
    FList->addItems(Texts);
    QItemSelection Selection;
    for (std::size_t I = 0; I < ARows.size(); ++I) {
        if (ARows[I].Selected) {
            const QModelIndex Index = FList->model()->index(static_cast<int>(I), 0);
            Selection.select(Index, Index);
        }
    }
    if (!Selection.isEmpty())
        FList->selectionModel()->select(Selection, QItemSelectionModel::Select);
    MakeCurrent(ACurrent);
    EnsureCurrent();
}

void TEntryList::Add(const QString& AText)
{
    const int Position = FSorted ? SortedPosition(AText) : Count();
    FList->insertItem(Position, AText);
    IndexAdd(AText);
    EnsureCurrent();
}

int TEntryList::AddNew(const QStringList& ATexts)
{
    QStringList New;
    for (const QString& Text : ATexts) {
        if (Text.isEmpty() || Contains(Text))
            continue;
        IndexAdd(Text);
        New << Text;
    }
    AddBulk(New);
    return static_cast<int>(New.size());
}

// Puts texts already counted in the index into the control.
void TEntryList::AddBulk(const QStringList& ATexts)
{
    if (FSorted && ATexts.size() > BulkThreshold) {
        const int Current = CurrentIndex();
        const QString CurrentText = Current >= 0 ? Entry(Current) : QString();
        std::vector<TRow> AllRows = Rows();
        for (const QString& Text : ATexts)
            AllRows.push_back({Text, false});
        SortRows(AllRows);
        Rebuild(AllRows, -1);
        if (Current >= 0)
            MakeCurrentIfListed(CurrentText);
        return;
    }
    if (FSorted) {
        for (const QString& Text : ATexts)
            FList->insertItem(SortedPosition(Text), Text);
    } else {
        FList->addItems(ATexts);
    }
    EnsureCurrent();
}

void TEntryList::Assign(const QStringList& ATexts)
{
    Clear();
    for (const QString& Text : ATexts)
        IndexAdd(Text);
    AddBulk(ATexts);
}

void TEntryList::Replace(int AIndex, const QString& AText)
{
    const QString Old = Entry(AIndex);
    IndexRemove(Old);
    IndexAdd(AText);
    if (!FSorted) {
        FList->item(AIndex)->setText(AText);
        return;
    }
    std::unique_ptr<QListWidgetItem> Item(FList->takeItem(AIndex));
    Item->setText(AText);
    const int Position = SortedPosition(AText);
    FList->insertItem(Position, Item.release());
    MakeCurrent(Position);
}

void TEntryList::RemoveAt(int AIndex)
{
    IndexRemove(Entry(AIndex));
    std::unique_ptr<QListWidgetItem> Removed(FList->takeItem(AIndex));
    EnsureCurrent();
}

void TEntryList::RemoveSelected()
{
    std::vector<int> Selected;
    for (const QModelIndex& Index : FList->selectionModel()->selectedIndexes())
        Selected.push_back(Index.row());
    if (Selected.empty())
        return;
    std::sort(Selected.begin(), Selected.end(), std::greater<int>());
    for (int Row : Selected)
        IndexRemove(Entry(Row));
    if (static_cast<qsizetype>(Selected.size()) <= BulkThreshold) {
        for (int Row : Selected)
            std::unique_ptr<QListWidgetItem> Removed(FList->takeItem(Row));
        EnsureCurrent();
        return;
    }
    std::vector<TRow> Kept;
    for (const TRow& Row : Rows()) {
        if (!Row.Selected)
            Kept.push_back(Row);
    }
    Rebuild(Kept, -1);
}

void TEntryList::Clear()
{
    FList->clear();
    FFolded.clear();
}

void TEntryList::IndexAdd(const QString& AText)
{
    ++FFolded[Folded(AText)];
}

void TEntryList::IndexRemove(const QString& AText)
{
    const auto It = FFolded.find(Folded(AText));
    if (It != FFolded.end() && --It.value() <= 0)
        FFolded.erase(It);
}

void TEntryList::EnsureCurrent()
{
    if (Count() > 0 && CurrentIndex() < 0)
        MakeCurrent(0);
}
