#include "mailing/session/EntryList.h"

#include <QCollatorSortKey>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Above this many new entries a sorted list takes them in one reorder instead of inserting
// each at its place (every insert shifts the rows after it); above this many separate runs of
// rows a removal moves the kept entries up in one reorder instead of removing run by run.
constexpr qsizetype BulkThreshold = 64;

} // namespace

template <typename T>
QList<T> TEntryList::InOrder(const QList<T>& AItems, const QList<int>& ANewToOld)
{
    QList<T> Result;
    Result.reserve(ANewToOld.size());
    for (int Old : ANewToOld)
        Result << AItems[Old];
    return Result;
}

TEntryList::TEntryList(QObject* AParent) : QObject(AParent), FCollator(QLocale::system())
{
    // Texts are compared case-folded as well: some locales' collators (the C locale's) ignore
    // the case setting.
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

void TEntryList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

QString TEntryList::Entry(int AIndex) const
{
    CheckIndex(AIndex);
    return FTexts[AIndex];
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
    if (FSorted) {
        // Entries the collator calls equal sit together; the one we look for is usually there.
        for (int I = SortedPosition(AText) - 1;
             I >= 0 && FCollator.compare(Folded(FTexts[I]), Folded(AText)) == 0; --I) {
            if (FTexts[I].compare(AText, Qt::CaseInsensitive) == 0)
                return I;
        }
    }
    for (int I = 0; I < Count(); ++I) {
        if (FTexts[I].compare(AText, Qt::CaseInsensitive) == 0)
            return I;
    }
    return -1;
}

void TEntryList::MakeCurrent(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    FCurrent = AIndex;
    emit CurrentChanged(FCurrent);
}

void TEntryList::MakeCurrentIfListed(const QString& AText)
{
    MakeCurrent(IndexOf(AText));
}

void TEntryList::SwitchSortedOn()
{
    if (FSorted)
        return;
    const int Before = FCurrent;
    FSorted = true;
    Reorder(SortOrder(FTexts));
    FinishChange(Before);
}

void TEntryList::Add(const QString& AText)
{
    const int Before = FCurrent;
    IndexAdd(AText);
    InsertRows(FSorted ? SortedPosition(AText) : Count(), {AText}, {});
    FinishChange(Before);
}

int TEntryList::AddNew(const QStringList& ATexts, QStringList* VAdded)
{
    if (FIndexed)
        FFolded.reserve(FFolded.size() + ATexts.size());
    QStringList New;
    for (const QString& Text : ATexts) {
        if (Text.isEmpty() || Contains(Text))
            continue;
        IndexAdd(Text);
        New << Text;
    }
    AddUnchecked(New, {});
    if (VAdded)
        *VAdded = New;
    return static_cast<int>(New.size());
}

int TEntryList::AddNew(const QStringList& AColumns, const QStringList& ATexts,
                       const QList<QStringList>& AFields, QStringList* VAdded)
{
    const TColumnMerge Merge = MergeColumns(FColumns, AColumns);
    if (FIndexed)
        FFolded.reserve(FFolded.size() + ATexts.size());
    QStringList New;
    QList<QStringList> NewValues;
    for (qsizetype Row = 0; Row < ATexts.size(); ++Row) {
        const QString& Text = ATexts[Row];
        if (Text.isEmpty() || Contains(Text))
            continue;
        IndexAdd(Text);
        New << Text;
        NewValues << (Row < AFields.size() ? Remapped(AFields[Row], Merge) : QStringList());
    }
    if (!New.isEmpty() && Merge.Columns.size() > FColumns.size())
        AppendColumns(Merge.Columns.sliced(FColumns.size()));
    AddUnchecked(New, HasFields() ? NewValues : QList<QStringList>());
    if (VAdded)
        *VAdded = New;
    return static_cast<int>(New.size());
}

// Puts texts already counted in the index into the list.
void TEntryList::AddUnchecked(const QStringList& ATexts, const QList<QStringList>& AValues)
{
    if (ATexts.isEmpty())
        return;
    const int Before = FCurrent;
    if (!FSorted) {
        InsertRows(Count(), ATexts, AValues);
    } else if (FTexts.isEmpty()) {
        // Nothing a view could keep yet: one reset, the first entry current.
        const QList<int> Order = SortOrder(ATexts);
        ResetTo(InOrder(ATexts, Order), FColumns,
                AValues.isEmpty() ? AValues : InOrder(AValues, Order));
    } else if (ATexts.size() <= BulkThreshold) {
        for (qsizetype Row = 0; Row < ATexts.size(); ++Row)
            InsertRows(SortedPosition(ATexts[Row]), {ATexts[Row]},
                       AValues.isEmpty() ? AValues : QList<QStringList>{AValues[Row]});
    } else {
        // Appended, then moved to their places in one reorder. Equal entries end up as single
        // inserts would have put them: new ones after the listed ones, in their own order.
        const QList<int> Order = MergeOrder(ATexts);
        InsertRows(Count(), ATexts, AValues);
        Reorder(Order);
    }
    FinishChange(Before);
}

// The order of the listed entries followed by ATexts, as Reorder takes it. Few new entries
// (against the list's length) find their places by binary search; many are sorted together
// with the listed ones, which then costs a sort key per entry.
QList<int> TEntryList::MergeOrder(const QStringList& ATexts) const
{
    const int Listed = Count();
    const int Added = static_cast<int>(ATexts.size());
    int Depth = 1;
    while ((1 << Depth) <= Listed && Depth < 31)
        ++Depth;
    if (static_cast<qint64>(Added) * Depth > Listed) {
        QStringList All = FTexts;
        All += ATexts;
        return SortOrder(All);
    }
    QList<int> Order;
    Order.reserve(Listed + Added);
    int Next = 0;
    for (int New : SortOrder(ATexts)) {
        for (const int Place = SortedPosition(ATexts[New]); Next < Place; ++Next)
            Order << Next;
        Order << Listed + New;
    }
    while (Next < Listed)
        Order << Next++;
    return Order;
}

void TEntryList::Assign(const QStringList& ATexts)
{
    AssignSorted(ATexts, {}, {});
}

void TEntryList::AssignTable(const QStringList& AColumns, const QStringList& ATexts,
                             const QList<QStringList>& AFields)
{
    const TColumnMerge Merge = MergeColumns({}, AColumns);
    if (Merge.Identity && AFields.size() == ATexts.size()) {
        AssignSorted(ATexts, Merge.Columns, AFields); // shared, not copied
        return;
    }
    QList<QStringList> Values;
    Values.reserve(ATexts.size());
    for (qsizetype Row = 0; Row < ATexts.size(); ++Row)
        Values << (Row < AFields.size() ? Remapped(AFields[Row], Merge) : QStringList());
    AssignSorted(ATexts, Merge.Columns, Values);
}

// AValues: one per text, or empty.
void TEntryList::AssignSorted(const QStringList& ATexts, const QStringList& AColumns,
                              const QList<QStringList>& AValues)
{
    const int Before = FCurrent;
    FFolded.clear();
    FIndexed = false;
    if (FSorted) {
        const QList<int> Order = SortOrder(ATexts);
        ResetTo(InOrder(ATexts, Order), AColumns,
                AValues.isEmpty() ? AValues : InOrder(AValues, Order));
    } else {
        ResetTo(ATexts, AColumns, AValues);
    }
    FinishChange(Before);
}

void TEntryList::Replace(int AIndex, const QString& AText)
{
    CheckIndex(AIndex);
    const int Before = FCurrent;
    IndexRemove(FTexts[AIndex]);
    IndexAdd(AText);
    if (!FSorted) {
        FTexts[AIndex] = AText;
        emit RowChanged(AIndex);
    } else {
        const QList<QStringList> Values =
            HasFields() ? QList<QStringList>{FValues[AIndex]} : QList<QStringList>();
        RemoveRange(AIndex, AIndex);
        const int Position = SortedPosition(AText);
        InsertRows(Position, {AText}, Values, Position);
    }
    FinishChange(Before);
}

void TEntryList::RemoveAt(int AIndex)
{
    CheckIndex(AIndex);
    const int Before = FCurrent;
    IndexRemove(FTexts[AIndex]);
    RemoveRange(AIndex, AIndex);
    FinishChange(Before);
}

void TEntryList::RemoveRows(QList<int> ARows)
{
    std::sort(ARows.begin(), ARows.end());
    ARows.erase(std::unique(ARows.begin(), ARows.end()), ARows.end());
    if (ARows.isEmpty())
        return;
    CheckIndex(ARows.front());
    CheckIndex(ARows.back());
    const int Before = FCurrent;
    for (int Row : ARows)
        IndexRemove(FTexts[Row]);
    RemoveScattered(ARows);
    FinishChange(Before);
}

// ASortedRows ascending, without repeats, all listed.
void TEntryList::RemoveScattered(const QList<int>& ASortedRows)
{
    std::vector<std::pair<int, int>> Runs;
    for (int Row : ASortedRows) {
        if (!Runs.empty() && Runs.back().second + 1 == Row)
            Runs.back().second = Row;
        else
            Runs.emplace_back(Row, Row);
    }
    if (static_cast<qsizetype>(Runs.size()) <= BulkThreshold) {
        // From the bottom up, so that the rows of the runs still to go stay where they are.
        for (auto Run = Runs.rbegin(); Run != Runs.rend(); ++Run)
            RemoveRange(Run->first, Run->second);
        return;
    }
    const int Total = Count();
    const int Kept = Total - static_cast<int>(ASortedRows.size());
    std::vector<bool> Removed(static_cast<std::size_t>(Total), false);
    for (int Row : ASortedRows)
        Removed[static_cast<std::size_t>(Row)] = true;
    // The kept entries first, in their order, then the ones to go, which leave as one run.
    QList<int> NewToOld;
    NewToOld.reserve(Total);
    for (int Row = 0; Row < Total; ++Row) {
        if (!Removed[static_cast<std::size_t>(Row)])
            NewToOld << Row;
    }
    for (int Row : ASortedRows)
        NewToOld << Row;
    // The current entry, or the nearest kept one above it, else the first: what removing run
    // by run gives.
    int Current = FCurrent;
    while (Current >= 0 && Removed[static_cast<std::size_t>(Current)])
        --Current;
    const auto RemovedAbove = [&](int ARow) {
        return static_cast<int>(std::lower_bound(ASortedRows.begin(), ASortedRows.end(), ARow) -
                                ASortedRows.begin());
    };
    const int CurrentAfter = Kept == 0 ? -1 : Current < 0 ? 0 : Current - RemovedAbove(Current);
    Reorder(NewToOld);
    RemoveRange(Kept, Total - 1, CurrentAfter);
}

void TEntryList::Clear()
{
    const int Before = FCurrent;
    const bool WasEmpty = FTexts.isEmpty() && !HasFields();
    FFolded.clear();
    FIndexed = true;
    if (WasEmpty)
        return;
    ResetTo({});
    FinishChange(Before);
}

namespace {

template <typename T> void InsertInto(QList<T>& VItems, qsizetype APosition, const QList<T>& AItems)
{
    if (VItems.isEmpty()) {
        VItems = AItems; // shared, not copied
    } else if (APosition == VItems.size()) {
        VItems += AItems;
    } else if (AItems.size() == 1) {
        VItems.insert(APosition, AItems.front());
    } else {
        QList<T> Items = VItems.first(APosition);
        Items.reserve(VItems.size() + AItems.size());
        Items += AItems;
        Items += VItems.sliced(APosition);
        VItems = std::move(Items);
    }
}

} // namespace

void TEntryList::InsertRows(int APosition, const QStringList& ATexts,
                            const QList<QStringList>& AValues, std::optional<int> ACurrent)
{
    const int Added = static_cast<int>(ATexts.size());
    if (Added == 0)
        return;
    emit RowsAboutToBeInserted(APosition, APosition + Added - 1);
    InsertInto(FTexts, APosition, ATexts);
    if (HasFields())
        InsertInto(FValues, APosition, AValues.isEmpty() ? QList<QStringList>(Added) : AValues);
    if (ACurrent)
        FCurrent = *ACurrent;
    else if (FCurrent < 0)
        FCurrent = 0;
    else if (APosition <= FCurrent)
        FCurrent += Added;
    emit RowsInserted(APosition, APosition + Added - 1);
}

// The current entry, when removed, passes the mark to the entry above the run, else to the
// first entry left.
void TEntryList::RemoveRange(int AFirst, int ALast, std::optional<int> ACurrent)
{
    emit RowsAboutToBeRemoved(AFirst, ALast);
    const int Removed = ALast - AFirst + 1;
    FTexts.remove(AFirst, Removed);
    if (HasFields())
        FValues.remove(AFirst, Removed);
    if (ACurrent)
        FCurrent = *ACurrent;
    else if (FCurrent > ALast)
        FCurrent -= Removed;
    else if (FCurrent >= AFirst)
        FCurrent = AFirst > 0 ? AFirst - 1 : FTexts.isEmpty() ? -1 : 0;
    emit RowsRemoved(AFirst, ALast);
}

// ANewToOld[r] is the old row of the entry that goes to row r.
void TEntryList::Reorder(const QList<int>& ANewToOld)
{
    bool Same = true;
    for (int Row = 0; Same && Row < ANewToOld.size(); ++Row)
        Same = ANewToOld[Row] == Row;
    if (Same)
        return;
    emit AboutToReorder();
    QList<int> OldToNew(ANewToOld.size());
    for (int Row = 0; Row < ANewToOld.size(); ++Row)
        OldToNew[ANewToOld[Row]] = Row;
    FTexts = InOrder(FTexts, ANewToOld);
    if (HasFields())
        FValues = InOrder(FValues, ANewToOld);
    if (FCurrent >= 0)
        FCurrent = OldToNew[FCurrent];
    emit Reordered(OldToNew);
}

// AValues: one per text, or empty for texts without fields.
void TEntryList::ResetTo(const QStringList& ATexts, const QStringList& AColumns,
                         const QList<QStringList>& AValues)
{
    emit AboutToReset();
    FTexts = ATexts;
    FColumns = AColumns;
    FValues = AColumns.isEmpty()  ? QList<QStringList>()
              : AValues.isEmpty() ? QList<QStringList>(ATexts.size())
                                  : AValues;
    FCurrent = FTexts.isEmpty() ? -1 : 0;
    emit ResetDone();
}

void TEntryList::AppendColumns(const QStringList& AColumns)
{
    const int First = static_cast<int>(FColumns.size());
    emit ColumnsAboutToBeInserted(First, First + static_cast<int>(AColumns.size()) - 1);
    if (!HasFields())
        FValues = QList<QStringList>(Count());
    FColumns += AColumns;
    emit ColumnsInserted(First, static_cast<int>(FColumns.size()) - 1);
}

TEntryList::TColumnMerge TEntryList::MergeColumns(const QStringList& AListed,
                                                  const QStringList& AIncoming)
{
    TColumnMerge Merge{AListed, {}, true};
    QList<bool> Taken(AListed.size(), false);
    for (qsizetype Column = 0; Column < AIncoming.size(); ++Column) {
        const auto Found =
            std::find_if(Merge.Columns.cbegin(), Merge.Columns.cend(), [&](const QString& AName) {
                return AName.compare(AIncoming[Column], Qt::CaseInsensitive) == 0;
            });
        int Position = static_cast<int>(Found - Merge.Columns.cbegin());
        if (Found == Merge.Columns.cend()) {
            Merge.Columns << AIncoming[Column];
            Taken << true;
        } else if (Taken[Position]) {
            Position = -1; // named before in AIncoming: its first column holds the values
        } else {
            Taken[Position] = true;
        }
        Merge.Positions << Position;
        Merge.Identity = Merge.Identity && Position == Column;
    }
    return Merge;
}

// AValues (in the incoming columns' order) in the order of AMerge.Columns.
QStringList TEntryList::Remapped(const QStringList& AValues, const TColumnMerge& AMerge)
{
    const qsizetype Width = AMerge.Positions.size();
    if (AMerge.Identity)
        return AValues.size() > Width ? AValues.first(Width) : AValues;
    QStringList Values(AMerge.Columns.size());
    for (qsizetype Column = 0; Column < std::min(Width, AValues.size()); ++Column) {
        if (AMerge.Positions[Column] >= 0)
            Values[AMerge.Positions[Column]] = AValues[Column];
    }
    return Values;
}

QStringList TEntryList::ValuesAt(int ARow) const
{
    return HasFields() ? FValues[ARow] : QStringList();
}

void TEntryList::FinishChange(int ACurrentBefore)
{
    if (FCurrent != ACurrentBefore)
        emit CurrentChanged(FCurrent);
    emit Changed();
}

// Upper bound: after every entry that the collator orders before or equal to AText.
int TEntryList::SortedPosition(const QString& AText) const
{
    const QString Key = Folded(AText);
    int Low = 0;
    int High = Count();
    while (Low < High) {
        const int Middle = Low + (High - Low) / 2;
        if (FCollator.compare(Folded(FTexts[Middle]), Key) <= 0)
            Low = Middle + 1;
        else
            High = Middle;
    }
    return Low;
}

// Sort keys make each comparison a byte compare: far quicker than the collator's compare for
// long lists.
QList<int> TEntryList::SortOrder(const QStringList& ATexts) const
{
    std::vector<std::pair<QCollatorSortKey, int>> Keys;
    Keys.reserve(static_cast<std::size_t>(ATexts.size()));
    for (int Row = 0; Row < ATexts.size(); ++Row)
        Keys.emplace_back(FCollator.sortKey(Folded(ATexts[Row])), Row);
    std::stable_sort(Keys.begin(), Keys.end(),
                     [](const auto& A, const auto& B) { return A.first.compare(B.first) < 0; });
    QList<int> Order;
    Order.reserve(ATexts.size());
    for (const auto& Key : Keys)
        Order << Key.second;
    return Order;
}

size_t TEntryList::TCaseless::FoldedHash(const QString& AText, size_t ASeed)
{
    QVarLengthArray<char16_t, 256> Folded;
    Folded.reserve(AText.size());
    for (qsizetype I = 0; I < AText.size(); ++I) {
        const QChar Unit = AText[I];
        if (Unit.isHighSurrogate() && I + 1 < AText.size() && AText[I + 1].isLowSurrogate()) {
            const char32_t Point = QChar::toCaseFolded(QChar::surrogateToUcs4(Unit, AText[++I]));
            if (QChar::requiresSurrogates(Point))
                Folded << QChar::highSurrogate(Point) << QChar::lowSurrogate(Point);
            else
                Folded << static_cast<char16_t>(Point);
        } else {
            Folded << static_cast<char16_t>(QChar::toCaseFolded(char32_t(Unit.unicode())));
        }
    }
    return qHash(QStringView(Folded.constData(), Folded.size()), ASeed);
}

void TEntryList::EnsureIndex() const
{
    if (FIndexed)
        return;
    FFolded.reserve(Count());
    for (const QString& Text : FTexts)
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
    if (It != FFolded.end() && --It.value() <= 0)
        FFolded.erase(It);
}

TRecipientFields TEntryList::Fields(int AIndex) const
{
    CheckIndex(AIndex);
    return {FColumns, ValuesAt(AIndex)};
}

QString TEntryList::FieldValue(int ARow, int AColumn) const
{
    if (!HasFields() || ARow < 0 || ARow >= FValues.size())
        return {};
    const QStringList& Values = FValues[ARow];
    return AColumn >= 0 && AColumn < Values.size() ? Values[AColumn] : QString();
}
