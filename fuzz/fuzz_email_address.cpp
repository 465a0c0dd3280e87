// E-mail address parsers: any text parses as one address and as an address list without
// fault; the display form of every parsed item and the text of a parsed list parse again without
// fault; sorting by domain gives the order and items a neighbour-exchanging sort gives (for items
// whose display form parses back to themselves, which re-parsing cannot tell apart); the
// address encoder of the header generator accepts every item.
#include "FuzzSupport.h"

#include "coders/CvCoderHeader.h"
#include "coders/CvEMailAddress.h"

#include <QCollator>

namespace {

QString Describe(const TCvEMailAddressList& AList)
{
    QString text;
    for (int i = 0; i < AList.Count(); ++i)
        text += u'[' + AList[i].Name() + u'|' + AList[i].Address() + u']';
    return text;
}

bool SameItems(const TCvEMailAddressList& A, const TCvEMailAddressList& B)
{
    if (A.Count() != B.Count())
        return false;
    for (int i = 0; i < A.Count(); ++i)
        if (A[i].Name() != B[i].Name() || A[i].Address() != B[i].Address())
            return false;
    return true;
}

// Whether re-parsing keeps the domain and, after the first time, changes nothing: for such
// items one re-parse and several give the same result and the same order.
bool IsSettled(const TCvEMailAddressItem& AItem)
{
    const TCvEMailAddressItem once(AItem.Text());
    const TCvEMailAddressItem twice(once.Text());
    return once.Domain() == AItem.Domain() && once.Name() == twice.Name() &&
           once.Address() == twice.Address();
}

void CheckItem(const TCvEMailAddressItem& AItem)
{
    const TCvEMailAddressItem reparsed(AItem.Text());
    FuzzCheck(AItem.Domain().isEmpty() || AItem.Address().contains(u'@'), "domain without @");
    FuzzCheck(AItem.User().isEmpty() || AItem.Address().contains(u'@'), "user without @");
}

// The sort as the neighbour-exchanging loop does it, every exchange through the display forms.
void BubbleSortByDomain(TCvEMailAddressList& AList)
{
    const QCollator collator;
    for (int round = 0; round < AList.Count(); ++round)
        for (int i = 0; i + 1 < AList.Count(); ++i)
            if (collator.compare(AList[i].Domain(), AList[i + 1].Domain()) > 0) {
                const QString first = AList[i].Text();
                AList[i].SetText(AList[i + 1].Text());
                AList[i + 1].SetText(first);
            }
}

void CheckSort(const TCvEMailAddressList& AList)
{
    if (AList.Count() > 40)
        return; // the reference sort is quadratic
    for (int i = 0; i < AList.Count(); ++i)
        if (!IsSettled(AList[i]))
            return;
    TCvEMailAddressList sorted(AList);
    sorted.SortByDomain();
    TCvEMailAddressList reference(AList);
    BubbleSortByDomain(reference);
    FuzzCheck(SameItems(sorted, reference), "sorting differs from the neighbour-exchanging sort",
              Describe(AList) + u'\n' + Describe(sorted) + u'\n' + Describe(reference));
}

void CheckList(const QString& AText)
{
    TCvEMailAddressList list;
    list.SetEMailAddresses(AText);
    for (int i = 0; i < list.Count(); ++i)
        CheckItem(list[i]);

    TCvEMailAddressList again;
    again.SetEMailAddresses(list.EMailAddresses());

    CheckSort(list);
    QStringList domains;
    list.GetDomains(&domains);
    for (const QString& domain : domains) {
        TCvEMailAddressList byDomain;
        list.AddressesByDomain(byDomain, domain);
    }

    TCvEMailAddressList copy(list);
    EncodeAddressList(copy, u'B', QStringLiteral("UTF-8"), true);
    EncodeAddressList(list, u'Q', QStringLiteral("ISO-8859-1"), false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString text = FuzzText(AData, ASize);
    TCvEMailAddressItem item(text);
    CheckItem(item);
    item.SetDomain(QStringLiteral("example.org"));
    item.SetUser(QStringLiteral("postmaster"));
    FuzzCheck(item.Domain() == QStringLiteral("example.org"), "domain not set");
    CheckList(text);
    return 0;
}
