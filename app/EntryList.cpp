/*
 * Keeps a list control's entries, focus mark and selection in step with a model and a case-folded
 * count of the texts. While FIndexed is false the index FFolded is left alone, and EnsureIndex
 * later counts it from the model. In sorted mode single entries are placed by binary search, while
 * larger batches go through Rows, SortRows and Rebuild, which carries the selection across a model
 * reset. EnsureCurrent then gives a non-empty list its focus mark back.
 */
#include "app/EntryList.h"

#include "app/EntryListModel.h"

#include <QCollatorSortKey>
#include <QItemSelection>
#include <QListView>
#include <QLocale>

#include <algorithm>

namespace {

// Above this many new entries a sorted list is rebuilt in one go instead of inserting each
// entry at its place (every insert shifts the rows after it).
constexpr qsizetype BulkThreshold = 64;

} // namespace

TEntryList::TEntryList(QListView* AList)
    : FList(AList), FModel(new TEntryListModel(AList)), FCollator(QLocale::system())
{
    // setModel also gives the view a fresh selection model, the one that the focus and selection
    // methods below work on.
    FList->setModel(FModel);
    // Texts are compared case-folded as well: some locales' collators (the C locale's) ignore
    // the case setting.
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

int TEntryList::Count() const
{
    return FModel->Count();
}

QString TEntryList::Entry(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return FModel->Text(AIndex);
}

QStringList TEntryList::Entries() const
{
    return FModel->Texts();
}

bool TEntryList::Contains(const QString& AText) const
{
    EnsureIndex();
    return FFolded.value(TCaseless{AText}) > 0;
}

// Without an index yet the entries are searched one by one rather than indexed for one look.
int TEntryList::IndexOf(const QString& AText) const
{
    if (FIndexed && !Contains(AText))
        return -1;
    // The walk starts at the last match and goes down, so among equal entries the last is found:
    // for "a", "A" in sorted mode the answer is 1, while the plain scan of an unsorted list
    // answers 0.
    if (FSorted) {
        // Entries the collator calls equal sit together; the one we look for is usually there.
        for (int I = SortedPosition(AText) - 1;
             I >= 0 && FCollator.compare(Folded(FModel->Text(I)), Folded(AText)) == 0; --I) {
            if (FModel->Text(I).compare(AText, Qt::CaseInsensitive) == 0)
                return I;
        }
    }
    // Also the fallback in sorted mode, for a text the collator puts apart from an entry that the
    // case-insensitive comparison calls the same.
    for (int I = 0; I < Count(); ++I) {
        if (FModel->Text(I).compare(AText, Qt::CaseInsensitive) == 0)
            return I;
    }
    return -1;
}

int TEntryList::CurrentIndex() const
{
    const QModelIndex Current = FList->selectionModel()->currentIndex();
    return Current.isValid() ? Current.row() : -1;
}

void TEntryList::MakeCurrent(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    const QModelIndex Index = FModel->index(AIndex);
    FList->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::NoUpdate);
    FList->scrollTo(Index);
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
    // Kept as text because the reset inside Rebuild drops the current index and sorting changes
    // the row numbers.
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
    // Rows before Low are ordered before or equal to Key, rows from High on after it. For "B" in
    // "a", "b", "b", "c" the middles are 2 and 3, giving 3, so a new equal entry goes behind the
    // old ones.
    while (Low < High) {
        const int Middle = Low + (High - Low) / 2;
        if (FCollator.compare(Folded(FModel->Text(Middle)), Key) <= 0)
            Low = Middle + 1;
        else
            High = Middle;
    }
    return Low;
}

std::vector<TEntryList::TRow> TEntryList::Rows() const
{
    std::vector<TRow> Result;
    Result.reserve(static_cast<std::size_t>(Count()));
    for (const QString& Text : FModel->Texts())
        Result.push_back({Text, false});
    for (const QItemSelectionRange& Range : FList->selectionModel()->selection()) {
        for (int I = Range.top(); I <= Range.bottom(); ++I)
            Result[static_cast<std::size_t>(I)].Selected = true;
    }
    return Result;
}

void TEntryList::SortRows(std::vector<TRow>& VRows) const
{
    // Each collation key is computed once and paired with the row's old position, which finds the
    // row to move afterwards. Keys are made from folded texts, as in SortedPosition, because its
    // binary search needs the order made here.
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

// Refills the model in one go, which is far quicker than row by row for long lists.
void TEntryList::Rebuild(const std::vector<TRow>& ARows, int ACurrent)
{
    QStringList Texts;
    Texts.reserve(static_cast<qsizetype>(ARows.size()));
    for (const TRow& Row : ARows)
        Texts << Row.Text;
    // The reset clears selection and focus, so both are set again after it. The index is not
    // touched: callers have it adjusted already or switched off.
    FModel->Reset(Texts);
    QItemSelection Selection;
    for (std::size_t I = 0; I < ARows.size(); ++I) {
        if (ARows[I].Selected) {
            const QModelIndex Index = FModel->index(static_cast<int>(I));
            Selection.select(Index, Index);
        }
    }
    if (!Selection.isEmpty())
        FList->selectionModel()->select(Selection, QItemSelectionModel::Select);
    // A position of -1 is ignored here, and EnsureCurrent then takes row 0.
    MakeCurrent(ACurrent);
    EnsureCurrent();
}

void TEntryList::Add(const QString& AText)
{
    FModel->InsertRow(FSorted ? SortedPosition(AText) : Count(), AText);
    IndexAdd(AText);
    EnsureCurrent();
}

int TEntryList::AddNew(const QStringList& ATexts)
{
    QStringList New;
    for (const QString& Text : ATexts) {
        if (Text.isEmpty() || Contains(Text))
            continue;
        // Counted before the model has it, so that a repeat later in ATexts is caught: "a", "",
        // "A", "b" into an empty list adds "a" and "b" and returns 2.
        IndexAdd(Text);
        New << Text;
    }
    AddBulk(New);
    return static_cast<int>(New.size());
}

// Puts texts already counted in the index into the model.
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
            FModel->InsertRow(SortedPosition(Text), Text);
    } else {
        FModel->AppendRows(ATexts);
    }
    EnsureCurrent();
}

void TEntryList::Assign(const QStringList& ATexts)
{
    // Clear has to come first: it empties FFolded, onto which EnsureIndex later counts, and it
    // sets FIndexed, which is then switched off.
    Clear();
    FIndexed = false;
    AddBulk(ATexts);
}

void TEntryList::Replace(int AIndex, const QString& AText)
{
    // Entry throws on a bad position before the index or the model has changed.
    const QString Old = Entry(AIndex);
    IndexRemove(Old);
    IndexAdd(AText);
    if (!FSorted) {
        FModel->SetText(AIndex, AText);
        return;
    }
    // The old row goes before the search, which needs the remaining rows in order and a position
    // counted without it.
    FModel->RemoveRow(AIndex);
    const int Position = SortedPosition(AText);
    FModel->InsertRow(Position, AText);
    MakeCurrent(Position);
}

void TEntryList::RemoveAt(int AIndex)
{
    IndexRemove(Entry(AIndex));
    FModel->RemoveRow(AIndex);
    EnsureCurrent();
}

void TEntryList::RemoveSelected()
{
    std::vector<int> Selected;
    for (const QModelIndex& Index : FList->selectionModel()->selectedIndexes())
        Selected.push_back(Index.row());
    if (Selected.empty())
        return;
    // Highest row first, so that a removal does not shift rows still to go: with 2 and 5 selected,
    // removing 2 first would turn 5 into 4.
    std::sort(Selected.begin(), Selected.end(), std::greater<int>());
    for (int Row : Selected)
        IndexRemove(Entry(Row));
    if (static_cast<qsizetype>(Selected.size()) <= BulkThreshold) {
        for (int Row : Selected)
            FModel->RemoveRow(Row);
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
    FModel->Reset({});
    FFolded.clear();
    FIndexed = true;
}

void TEntryList::EnsureIndex() const
{
    if (FIndexed)
        return;
    FFolded.reserve(Count());
    for (const QString& Text : FModel->Texts())
        ++FFolded[TCaseless{Text}];
    FIndexed = true;
}

void TEntryList::IndexAdd(const QString& AText)
{
    if (FIndexed)
        ++FFolded[TCaseless{AText}];
}

void TEntryList::IndexRemove(const QString& AText)
{
    if (!FIndexed)
        return;
    const auto It = FFolded.find(TCaseless{AText});
    // With "a" and "A" listed the count is 2; removing one leaves 1, and Contains still says true.
    if (It != FFolded.end() && --It.value() <= 0)
        FFolded.erase(It);
}

void TEntryList::EnsureCurrent()
{
    if (Count() > 0 && CurrentIndex() < 0)
        MakeCurrent(0);
}

void TEntryList::SetMarked(const QSet<QString>& ATexts, const QString& AToolTip)
{
    FModel->SetMarked(ATexts, AToolTip);
}
