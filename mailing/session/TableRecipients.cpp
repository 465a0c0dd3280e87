#include "mailing/session/TableRecipients.h"

#include "coders/CvEMailAddress.h"
#include "coders/CvMailbox.h"
#include "mailing/job/DeliveryAddresses.h"

namespace {

bool NamedAs(const QString& AColumn, QLatin1StringView AName)
{
    return AColumn.trimmed().compare(AName, Qt::CaseInsensitive) == 0;
}

int NamedColumn(const QStringList& AColumns, std::initializer_list<QLatin1StringView> ANames)
{
    for (qsizetype Column = 0; Column < AColumns.size(); ++Column) {
        for (QLatin1StringView Name : ANames) {
            if (NamedAs(AColumns[Column], Name))
                return static_cast<int>(Column);
        }
    }
    return -1;
}

bool MostlyAddresses(const TDelimitedTable& ATable, qsizetype AColumn)
{
    qsizetype Values = 0;
    qsizetype Addresses = 0;
    for (const QStringList& Row : ATable.Rows) {
        const QString Value = Row.value(AColumn).trimmed();
        if (Value.isEmpty())
            continue;
        ++Values;
        if (CvEntryAddresses(Value))
            ++Addresses;
    }
    return 2 * Addresses > Values;
}

int AddressColumn(const TDelimitedTable& ATable)
{
    using namespace Qt::Literals::StringLiterals;
    const int Named =
        NamedColumn(ATable.Columns, {"email"_L1, "e-mail"_L1, "mail"_L1, "address"_L1});
    if (Named >= 0)
        return Named;
    for (qsizetype Column = 0; Column < ATable.Columns.size(); ++Column) {
        if (MostlyAddresses(ATable, Column))
            return static_cast<int>(Column);
    }
    return -1;
}

QString NoAddressColumnText(const QStringList& AColumns)
{
    const QString Text = QStringLiteral("The file has no column of e-mail addresses.");
    if (AColumns.isEmpty())
        return Text + QStringLiteral(" It has no columns.");
    return Text + QStringLiteral(" Its columns: ") + AColumns.join(QStringLiteral(", ")) + u'.';
}

// A list saved with its fields: the entries as they are, the other columns their fields.
TTableRecipients SavedList(const TDelimitedTable& ATable)
{
    TTableRecipients Result;
    Result.Columns = ATable.Columns.sliced(1);
    Result.AddressColumn = 0;
    for (const QStringList& Row : ATable.Rows) {
        const QString Entry = Row.value(0);
        if (Entry.isEmpty()) {
            ++Result.WithoutAddress;
            continue;
        }
        Result.Entries << Entry;
        Result.Fields << Row.sliced(std::min<qsizetype>(1, Row.size()));
    }
    return Result;
}

} // namespace

QString CvEntryColumnName()
{
    return QStringLiteral("entry");
}

QString CvTableEntry(const QString& AAddress, const QString& AName)
{
    const QString Address = AAddress.trimmed();
    const QString Name = AName.simplified();
    TCvEMailAddressItem Bare;
    if (Name.isEmpty() || !CvParseMailbox(Address, Bare) || !Bare.Name().isEmpty())
        return Address;
    TCvEMailAddressItem Named;
    Named.SetAddress(Bare.Address());
    Named.SetName(Name);
    const QString Entry = Named.Text();
    // Only an entry the run's address reader (CvEntryAddresses) takes back as the same one
    // address and name: a name it cannot carry (a control character) leaves the address alone.
    TCvEMailAddressList Back;
    if (!CvParseMailboxList(Entry, Back) || Back.Count() != 1 ||
        Back[0].Address() != Bare.Address() || Back[0].Name() != Name)
        return Address;
    return Entry;
}

TTableRecipients CvTableRecipients(const TDelimitedTable& ATable)
{
    using namespace Qt::Literals::StringLiterals;
    if (!ATable.Columns.isEmpty() && NamedAs(ATable.Columns.front(), "entry"_L1))
        return SavedList(ATable);
    TTableRecipients Result;
    Result.Columns = ATable.Columns;
    Result.AddressColumn = AddressColumn(ATable);
    if (Result.AddressColumn < 0)
        throw EListError(NoAddressColumnText(ATable.Columns));
    Result.NameColumn = NamedColumn(ATable.Columns, {"name"_L1});
    if (Result.NameColumn == Result.AddressColumn)
        Result.NameColumn = -1;
    Result.Entries.reserve(ATable.Rows.size());
    Result.Fields.reserve(ATable.Rows.size());
    for (const QStringList& Row : ATable.Rows) {
        const QString Address = Row.value(Result.AddressColumn);
        if (Address.trimmed().isEmpty()) {
            ++Result.WithoutAddress;
            continue;
        }
        Result.Entries << CvTableEntry(Address, Row.value(Result.NameColumn));
        Result.Fields << Row;
    }
    return Result;
}
