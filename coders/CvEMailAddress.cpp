/*
 * Turns typed address text into name and address pairs and back. SetEMailAddresses cuts a list
 * text at the commas and semicolons outside quotes and comments and hands the pieces to SetText,
 * where TAddressTextParser splits them; Text builds the display form, with quotes where a part
 * holds characters outside the plain set. Sorting and filtering by domain pass items through Text
 * and SetText, so what those two keep or drop shows there too. The list owns its items through
 * pointers, so item references survive growth and sorting.
 */
#include "coders/CvEMailAddress.h"

#include "coders/CvGlobalProtocols.h"

#include <QCollator>
#include <QSet>
#include <algorithm>
#include <numeric>

namespace {

// Characters a local part may hold without quotes ("." is handled apart); names may add a space.
constexpr QStringView CLocalPartChars =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&'*+-/=?_`{}|~";

// What separates the entries of an address list text.
constexpr QStringView CListDelimiters = u":;(\", \t";

bool IsPlainLocalChar(QChar AChar)
{
    return CLocalPartChars.contains(AChar);
}

bool IsPlainNameChar(QChar AChar)
{
    return AChar == u' ' || IsPlainLocalChar(AChar);
}

qsizetype FirstOf(QStringView AText, QStringView ASet)
{
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (ASet.contains(AText[i]))
            return i;
    }
    return -1;
}

qsizetype LastOf(QStringView AText, QStringView ASet)
{
    for (qsizetype i = AText.size() - 1; i >= 0; --i) {
        if (ASet.contains(AText[i]))
            return i;
    }
    return -1;
}

// Removes spaces and tabs (only those) from both ends.
QStringView TrimBlanks(QStringView AText)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!AText.isEmpty() && isBlank(AText.front()))
        AText = AText.mid(1);
    while (!AText.isEmpty() && isBlank(AText.back()))
        AText.chop(1);
    return AText;
}

// AText between double quotes, with a backslash before every backslash and double quote.
QString QuotedString(QStringView AText)
{
    QString result(u'"');
    for (QChar c : AText) {
        if (c == u'\\' || c == u'"')
            result += u'\\';
        result += c;
    }
    return result + u'"';
}

// Splits one address text into display name and address. Works left to right on the remaining
// text, one delimiter at a time; which delimiters count depends on where the parser stands.
class TAddressTextParser {
public:
    explicit TAddressTextParser(QStringView AText) : FRest(AText) {}

    void Run()
    {
        // With a "<" in the text, an "@" in the first word is not a delimiter, so "a@b <c@d>" has
        // the name a@b. Without any delimiter the text, such as "user", is taken whole as the
        // address.
        qsizetype p = FirstOf(FRest, FRest.contains(u'<') ? u"(\"< \t" : u"(\" @\t");
        if (p < 0) {
            Address = FRest.toString();
            return;
        }
        // Handle removes at least one character or sets FStopped, so the loop ends for any text.
        for (; p >= 0; p = NextDelimiter()) {
            Handle(p);
            if (FStopped)
                return;
        }
        if (FInAddress && !FAngleSeen)
            Address += TrimBlanks(CvTrim(FRest));
    }

    QString Name;
    QString Address;

private:
    // The order of the tests matters: a comment hides quotes, and both hide the address
    // characters. The "." counts only after an "@", so the dots of a local part pass through as
    // ordinary text.
    qsizetype NextDelimiter() const
    {
        if (FCommentDepth > 0)
            return FirstOf(FRest, u"()\\");
        if (FInQuote)
            return LastOf(FRest, u"\"\\");
        if (FAtSeen && FAngleSeen)
            return FirstOf(FRest, u".>(");
        if (FAtSeen)
            return FirstOf(FRest, u".( ");
        if (FInAddress)
            return FirstOf(FRest, u"\"(@>");
        return FirstOf(FRest, u"(\"< @\t");
    }

    void Handle(qsizetype p)
    {
        switch (FRest[p].unicode()) {
        case u' ':
        case u'\t':
            return Blank(p);
        case u'"':
            return Quote(p);
        case u'(':
            return OpenComment(p);
        case u')':
            Consume(p);
            --FCommentDepth;
            return;
        case u'.':
            return FullStop(p);
        case u'<':
            return OpenAngle(p);
        case u'>':
            FInAddress = false;
            FAtSeen = false;
            Address += TrimBlanks(CvTrim(FRest.left(p)));
            return Consume(p);
        case u'@':
            return At(p);
        default: // backslash
            return Backslash(p);
        }
    }

    // Removes positions 0 to p.
    void Consume(qsizetype p) { FRest = FRest.mid(p + 1); }

    void Blank(qsizetype p)
    {
        // A word of a name keeps the blank after it, and a blank at position 0 is dropped, so a
        // run of blanks between two words shrinks to its first one.
        if (p > 0) {
            if (FAtSeen)
                Address += CvTrim(FRest.left(p));
            else
                Name += FRest.left(p + 1);
        }
        Consume(p);
    }

    void Quote(qsizetype p)
    {
        if (!FInQuote) {
            // Drops the first character, which is the quote itself when the quote leads.
            FInQuote = true;
            FRest = FRest.mid(1);
            return;
        }
        (FAngleSeen ? Address : Name) += CvTrim(FRest.left(p));
        Consume(p);
        FInQuote = false;
    }

    void OpenComment(qsizetype p)
    {
        if (p > 0) {
            if (FInAddress)
                Address += CvTrim(FRest.left(p));
            else if (FCommentDepth == 0)
                Name += FRest.left(p);
        }
        Consume(p);
        ++FCommentDepth;
    }

    void FullStop(qsizetype p)
    {
        if (FAngleSeen) {
            Address += TrimBlanks(CvTrim(FRest.left(p)));
            Address += u'.';
            FRest = CvTrimLeft(FRest.mid(p + 1));
            return;
        }
        Address += FRest.left(p + 1);
        Consume(p);
    }

    void OpenAngle(qsizetype p)
    {
        Name += FRest.left(p);
        Name = TrimBlanks(CvTrim(Name)).toString();
        FAngleSeen = true;
        FInAddress = true;
        Consume(p);
    }

    void At(qsizetype p)
    {
        FAtSeen = true;
        if (!FInAddress && FAngleSeen) {
            // Text after a closing ">" that holds another "@" is not an address any more.
            Name += FRest;
            // FAtSeen and FAngleSeen are both set now, so parsing on would treat the remaining
            // text as a domain and could add it to Address.
            FStopped = true;
            return;
        }
        FInAddress = true;
        Address += FRest.left(p + 1);
        Consume(p);
    }

    void Backslash(qsizetype p)
    {
        // A backslash at the very end has nothing to escape: escaped is empty and the backslash
        // alone is consumed. In a comment the pair is dropped, so "\)" does not close it.
        const QStringView escaped = FRest.mid(p + 1, p + 1 < FRest.size() ? 1 : 0);
        if (FInQuote) {
            QString& target = FInAddress ? Address : Name;
            target += FRest.left(p);
            target += escaped;
        }
        Consume(p + escaped.size());
    }

    // A view into the caller's text, which has to outlive the parser.
    QStringView FRest;
    bool FInQuote = false;
    bool FAngleSeen = false;
    bool FInAddress = false;
    bool FAtSeen = false;
    bool FStopped = false;
    int FCommentDepth = 0;
};

QString LowerAsciiLetters(QString AText)
{
    for (QChar& c : AText) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return AText;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCvEMailAddressItem

TCvEMailAddressItem::TCvEMailAddressItem(const QString& AText)
{
    SetText(AText);
}

void TCvEMailAddressItem::Assign(const TCvEMailAddressItem& ASource)
{
    FAddress = ASource.FAddress;
    FName = ASource.FName;
}

QString TCvEMailAddressItem::Text() const
{
    // A name equal to the address adds nothing: the address alone, without brackets.
    const bool showName = !FName.isEmpty() && FAddress.compare(FName, Qt::CaseInsensitive) != 0;
    QString addressForm;
    if (FAddress.isEmpty()) {
        // Without the "<>", a lone name such as Bob would be read back as an address.
        addressForm = showName ? QStringLiteral("<>") : QString();
    } else {
        const qsizetype at = FAddress.lastIndexOf(u'@');
        const QStringView local = at < 0 ? QStringView(FAddress) : QStringView(FAddress).left(at);
        const QStringView domain = at < 0 ? QStringView() : QStringView(FAddress).mid(at);
        // The first character outside the plain set decides. If that is a ".", as in john.doe, the
        // local part is still written without quotes.
        const auto q = std::find_if_not(local.begin(), local.end(), IsPlainLocalChar);
        // A quoted local part gets brackets even without a name, because the parser adds quoted
        // text to Address only after a "<"; before that it goes to Name.
        if (q == local.end() || *q == u'.')
            addressForm = showName ? u'<' + FAddress + u'>' : FAddress;
        else
            addressForm = u'<' + QuotedString(local) + domain.toString() + u'>';
    }
    if (!showName)
        return addressForm;
    const bool plainName = std::all_of(FName.begin(), FName.end(), IsPlainNameChar);
    return (plainName ? FName : QuotedString(FName)) + u' ' + addressForm;
}

void TCvEMailAddressItem::SetText(const QString& AText)
{
    // AText must not refer to this item's own Address or Name, which are emptied before it is
    // read.
    FAddress.clear();
    FName.clear();
    const QStringView text = CvTrim(AText);
    if (text.isEmpty())
        return;
    TAddressTextParser parser(text);
    parser.Run();
    FName = parser.Name;
    FAddress = parser.Address;
}

QString TCvEMailAddressItem::Domain() const
{
    const qsizetype at = FAddress.lastIndexOf(u'@');
    return at < 0 ? QString() : FAddress.mid(at + 1);
}

QString TCvEMailAddressItem::User() const
{
    const qsizetype at = FAddress.lastIndexOf(u'@');
    return at < 0 ? QString() : FAddress.left(at);
}

void TCvEMailAddressItem::SetDomain(const QString& ADomain)
{
    const qsizetype at = FAddress.indexOf(u'@');
    FAddress = (at < 0 ? FAddress : FAddress.left(at)) + u'@' + ADomain;
}

void TCvEMailAddressItem::SetUser(const QString& AUser)
{
    const qsizetype at = FAddress.indexOf(u'@');
    FAddress = AUser + u'@' + (at < 0 ? FAddress : FAddress.mid(at + 1));
}

// ---------------------------------------------------------------------------------------------
// TCvEMailAddressList

TCvEMailAddressList::TCvEMailAddressList(const TCvEMailAddressList& AOther)
{
    AddItems(&AOther);
}

TCvEMailAddressList& TCvEMailAddressList::operator=(const TCvEMailAddressList& AOther)
{
    Assign(AOther);
    return *this;
}

void TCvEMailAddressList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw ECvListIndexError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

TCvEMailAddressItem* TCvEMailAddressList::Items(int AIndex)
{
    CheckIndex(AIndex);
    return FItems[size_t(AIndex)].get();
}

const TCvEMailAddressItem* TCvEMailAddressList::Items(int AIndex) const
{
    CheckIndex(AIndex);
    return FItems[size_t(AIndex)].get();
}

void TCvEMailAddressList::SetItem(int AIndex, const TCvEMailAddressItem& AValue)
{
    Items(AIndex)->Assign(AValue);
}

TCvEMailAddressItem& TCvEMailAddressList::Add()
{
    // Items live on the heap apart from the vector, so its growth does not move them.
    FItems.push_back(std::make_unique<TCvEMailAddressItem>());
    return *FItems.back();
}

void TCvEMailAddressList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    FItems.erase(FItems.begin() + AIndex);
}

void TCvEMailAddressList::Clear()
{
    FItems.clear();
}

void TCvEMailAddressList::Assign(const TCvEMailAddressList& AOther)
{
    // Clear would otherwise empty the source before it is copied.
    if (&AOther == this)
        return;
    Clear();
    AddItems(&AOther);
}

void TCvEMailAddressList::AddItems(const TCvEMailAddressList* AList)
{
    if (AList == nullptr)
        return;
    const int count = AList->Count(); // the list may be this one
    for (int i = 0; i < count; ++i)
        Add().Assign(*AList->FItems[size_t(i)]);
}

QString TCvEMailAddressList::EMailAddresses() const
{
    QStringList texts;
    FillTStrings(texts);
    return texts.join(QStringLiteral(", "));
}

void TCvEMailAddressList::SetEMailAddresses(const QString& AText)
{
    Clear();
    if (CvTrim(AText).isEmpty())
        return;
    QStringView rest(AText);
    qsizetype p = FirstOf(rest, CListDelimiters);
    if (p < 0) {
        Add().SetText(CvTrimLeft(rest).toString());
        return;
    }
    // Quotes and comments are passed on whole to the item parser; commas and semicolons inside
    // them do not separate items.
    QString pending;
    int commentDepth = 0;
    bool inQuote = false;
    for (; p >= 0; p = commentDepth > 0 ? FirstOf(rest, u"(\\)")
                       : inQuote        ? FirstOf(rest, u"\"\\")
                                        : FirstOf(rest, CListDelimiters)) {
        const QChar c = rest[p];
        if (c == u',') {
            pending += rest.left(p);
            AddUnlessEmpty(pending);
            pending.clear();
            rest = rest.mid(p + 1);
        } else if (c == u':') {
            pending.clear(); // a group's display name
            rest = rest.mid(p + 1);
        } else if (c == u';') {
            pending += rest.left(p);
            if (!CvTrim(pending).isEmpty()) {
                Add().SetText(CvTrimLeft(pending).toString());
                pending.clear();
            }
            rest = rest.mid(p + 1);
        } else {
            // A backslash takes the next character along, so an escaped quote or bracket does not
            // change the state below. At the end of the text, min keeps the cut within it.
            const qsizetype through = c == u'\\' ? std::min(p + 2, rest.size()) : p + 1;
            pending += rest.left(through);
            rest = rest.mid(through);
            if (c == u'"')
                inQuote = !inQuote;
            else if (c == u'(')
                ++commentDepth;
            else if (c == u')')
                --commentDepth;
        }
    }
    // What is left is the last address, which needs no comma after it, or the text behind an
    // unclosed quote or comment. Both are blank when the list ended with a separator.
    if (CvTrim(pending).isEmpty() && CvTrim(rest).isEmpty())
        return;
    pending += rest;
    AddUnlessEmpty(CvTrimLeft(pending).toString());
}

void TCvEMailAddressList::AddUnlessEmpty(const QString& AText)
{
    // Parsed first and judged by its display form, so that an empty piece or "()" leaves no item.
    // The "<>" test catches a name of blanks alone without an address.
    TCvEMailAddressItem& item = Add();
    item.SetText(AText);
    const QString text = item.Text();
    const QStringView shown = CvTrim(text);
    if (shown.isEmpty() || shown == u"<>")
        FItems.pop_back();
}

void TCvEMailAddressList::FillTStrings(QStringList& AStrings) const
{
    for (const auto& item : FItems)
        AStrings.append(item->Text());
}

void TCvEMailAddressList::GetDomains(QStringList* AStrings) const
{
    if (AStrings == nullptr)
        return;
    AStrings->clear();
    QSet<QString> seen;
    for (const auto& item : FItems) {
        // Addresses without "@" have an empty domain, which is listed once as well. Lower case
        // makes X.org and x.ORG one entry.
        const QString domain = LowerAsciiLetters(item->Domain());
        if (!seen.contains(domain)) {
            seen.insert(domain);
            AStrings->append(domain);
        }
    }
}

void TCvEMailAddressList::SortByDomain()
{
    // The order of a bubble sort that exchanges neighbours whose first Domain is greater, i.e. a
    // stable sort; every item that such a sort would exchange is re-parsed from its display
    // form, as an exchange through Text does. Done in n log n instead of n squared.
    const size_t n = FItems.size();
    if (n < 2)
        return;
    // Read once before sorting: the comparisons then use fixed values, and the re-parsing further
    // down cannot affect the order.
    std::vector<QString> domains(n);
    for (size_t i = 0; i < n; ++i)
        domains[i] = FItems[i]->Domain();
    // The user's locale, case-sensitive. A collator of our own: the shared one behind
    // QString::localeAwareCompare is never released.
    const QCollator collator;
    const auto less = [&](size_t a, size_t b) {
        return collator.compare(domains[a], domains[b]) < 0;
    };

    // An item takes part in an exchange when a greater item stands before it or a smaller one
    // after it.
    std::vector<bool> exchanged(n, false);
    // For the domains b, a, c this pass marks a, since b stands before it; the pass from the end
    // marks b, since a follows it. The item with c stays unmarked and is not re-parsed.
    for (size_t i = 1, maxBefore = 0; i < n; ++i) {
        exchanged[i] = less(i, maxBefore);
        if (less(maxBefore, i))
            maxBefore = i;
    }
    for (size_t i = n - 1, minAfter = n - 1; i-- > 0;) {
        exchanged[i] = exchanged[i] || less(minAfter, i);
        if (less(i, minAfter))
            minAfter = i;
    }

    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<std::unique_ptr<TCvEMailAddressItem>> sorted;
    sorted.reserve(n);
    for (size_t index : order) {
        // Re-parsing can change an item: a name equal to the address, ignoring case, is left out
        // by Text and so is lost here.
        if (exchanged[index])
            FItems[index]->SetText(FItems[index]->Text());
        sorted.push_back(std::move(FItems[index]));
    }
    FItems = std::move(sorted);
}

void TCvEMailAddressList::AddressesByDomain(TCvEMailAddressList& AList,
                                            const QString& ADomain) const
{
    // Collected apart, so AList may be this list itself. An empty ADomain picks the addresses
    // without a domain.
    TCvEMailAddressList found;
    for (const auto& item : FItems) {
        if (item->Domain().compare(ADomain, Qt::CaseInsensitive) == 0)
            found.Add().SetText(item->Text());
    }
    AList = std::move(found);
}
