#include "mailing/session/ListMerge.h"

#include "mailing/job/DeliveryAddresses.h"

#include <algorithm>

namespace {

QString Counted(int ACount, const QString& AOne, const QString& AMany)
{
    return QString::number(ACount) + u' ' + (ACount == 1 ? AOne : AMany);
}

int NoAddresses(const QStringList& AEntries)
{
    return int(std::count_if(AEntries.begin(), AEntries.end(), [](const QString& AEntry) {
        return !CvEntryAddresses(AEntry).has_value();
    }));
}

} // namespace

TListMerge CvMergeIntoList(TEntryList& VList, const QStringList& ALines)
{
    TListMerge merge;
    QStringList added;
    merge.Added = VList.AddNew(ALines, &added);
    const auto nonEmpty = std::count_if(ALines.begin(), ALines.end(),
                                        [](const QString& ALine) { return !ALine.isEmpty(); });
    merge.Duplicates = int(nonEmpty) - merge.Added;
    merge.NoAddress = NoAddresses(added);
    return merge;
}

TListMerge CvMergeIntoList(TEntryList& VList, const TTableRecipients& ATable)
{
    TListMerge merge;
    QStringList added;
    merge.Added = VList.AddNew(ATable.Columns, ATable.Entries, ATable.Fields, &added);
    merge.Duplicates = int(ATable.Entries.size()) - merge.Added; // entries are never empty
    merge.NoAddress = NoAddresses(added);
    merge.WithoutAddress = ATable.WithoutAddress;
    return merge;
}

QString CvListMergeText(const TListMerge& AMerge)
{
    return Counted(AMerge.Added, QStringLiteral("line was added"),
                   QStringLiteral("lines were added")) +
           QStringLiteral(", ") +
           Counted(AMerge.Duplicates, QStringLiteral("was skipped as a duplicate"),
                   QStringLiteral("were skipped as duplicates")) +
           QStringLiteral("; ") +
           Counted(AMerge.NoAddress, QStringLiteral("added line is not an e-mail address."),
                   QStringLiteral("added lines are not e-mail addresses.")) +
           (AMerge.WithoutAddress == 0
                ? QString()
                : u' ' + Counted(AMerge.WithoutAddress,
                                 QStringLiteral("row without an e-mail address was left out."),
                                 QStringLiteral("rows without an e-mail address were left out.")));
}
