/*
 * Reads typed address text into items and decides whether an address may enter a mail envelope.
 * CvParseMailboxList splits the text, drops group names and hands each entry to CvParseMailbox,
 * which separates name from address and applies CvIsValidEnvelopeAddress. The scans share
 * QuotedStringEnd, so separators inside quotes do not count as structure. Callers' results are
 * written only after the checks have passed.
 */
#include "coders/CvMailbox.h"

#include "coders/CvEMailAddress.h"
#include "coders/CvGlobalProtocols.h"

#include <QList>
#include <algorithm>

namespace {

bool IsControl(QChar AChar)
{
    return AChar.unicode() < 0x20 || AChar.unicode() == 0x7F;
}

bool IsPrintableAscii(QChar AChar)
{
    return AChar.unicode() > 0x20 && AChar.unicode() < 0x7F;
}

// What an address may hold outside its quoted local part.
bool IsBareAddressChar(QChar AChar)
{
    return IsPrintableAscii(AChar) && AChar != u'<' && AChar != u'>' && AChar != u'"';
}

bool AllOf(QStringView AText, bool (*APredicate)(QChar))
{
    return std::all_of(AText.begin(), AText.end(), APredicate);
}

// The position of the quote that ends the quoted string opened at AOpen; -1 when it never ends.
qsizetype QuotedStringEnd(QStringView AText, qsizetype AOpen)
{
    for (qsizetype i = AOpen + 1; i < AText.size(); ++i) {
        // A backslash hides the next character, so an escaped quote does not end the string.
        if (AText[i] == u'\\')
            ++i;
        else if (AText[i] == u'"')
            return i;
    }
    return -1;
}

// The first AChar outside quoted strings; -1 when there is none.
qsizetype IndexOutsideQuotes(QStringView AText, QChar AChar)
{
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText[i] == AChar)
            return i;
        if (AText[i] == u'"') {
            i = QuotedStringEnd(AText, i);
            if (i < 0)
                return -1;
        }
    }
    return -1;
}

// Backslashes and escaped quotes pass as printable ASCII. Angle brackets are refused even inside
// quotes, because the address is later placed between them.
bool IsValidQuotedContent(QStringView AContent)
{
    return std::all_of(AContent.begin(), AContent.end(), [](QChar c) {
        return (c == u' ' || IsPrintableAscii(c)) && c != u'<' && c != u'>';
    });
}

// The name before "<": one quoted string loses its quotes and escapes, anything else stays.
bool ReadDisplayName(QStringView APhrase, QString& VName)
{
    const QStringView phrase = CvTrim(APhrase);
    if (std::any_of(phrase.begin(), phrase.end(), IsControl))
        return false;
    // The first quoted string must end at the last character. In "A" "B" it ends earlier, so the
    // phrase stays as typed.
    if (phrase.size() < 2 || phrase.front() != u'"' ||
        QuotedStringEnd(phrase, 0) != phrase.size() - 1) {
        VName = phrase.toString();
        return true;
    }
    VName.clear();
    for (qsizetype i = 1; i < phrase.size() - 1; ++i) {
        // The skip cannot reach the closing quote: a backslash just before it would have escaped
        // it, and the test above would have failed.
        if (phrase[i] == u'\\')
            ++i;
        VName += phrase[i];
    }
    return true;
}

// The entries of a list text: split at "," and ";" outside quotes and angle brackets.
QList<QStringView> SplitEntries(QStringView AText)
{
    QList<QStringView> entries;
    qsizetype start = 0;
    bool inAngle = false;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == u'"') {
            const qsizetype end = QuotedStringEnd(AText, i);
            // An unterminated quote takes the rest of the text into this entry.
            i = end < 0 ? AText.size() - 1 : end;
        } else if (c == u'<') {
            inAngle = true;
        } else if (c == u'>') {
            inAngle = false;
        } else if ((c == u',' || c == u';') && !inAngle) {
            entries += AText.mid(start, i - start);
            start = i + 1;
        }
    }
    entries += AText.mid(start);
    return entries;
}

// AEntry without a group's "Name:" in front of its address.
QStringView WithoutGroupName(QStringView AEntry)
{
    // A list such as Team: a@b, c@d; arrives here in pieces, and only the first carries the group
    // name. A colon after "<" or "@" belongs to the address or what follows, so the entry is kept
    // whole.
    const qsizetype colon = IndexOutsideQuotes(AEntry, u':');
    if (colon < 0)
        return AEntry;
    for (const QChar c : {QChar(u'<'), QChar(u'@')}) {
        const qsizetype at = IndexOutsideQuotes(AEntry, c);
        if (at >= 0 && at < colon)
            return AEntry;
    }
    return AEntry.mid(colon + 1);
}

} // namespace

QString CvInvalidAddressText(const QString& AText)
{
    return QStringLiteral("'%1' is not a valid e-mail address").arg(AText);
}

bool CvIsValidEnvelopeAddress(const QString& AAddress)
{
    const QStringView address(AAddress);
    qsizetype at = -1;
    if (address.startsWith(u'"')) {
        const qsizetype end = QuotedStringEnd(address, 0);
        if (end < 0 || !IsValidQuotedContent(address.mid(1, end - 1)))
            return false;
        // The quoted string must be the whole local part, so "@" has to follow at once: in "john
        // doe"@b the closing quote is at 9 and "@" at 10.
        at = end + 1;
        if (at >= address.size() || address[at] != u'@')
            return false;
    } else {
        at = address.indexOf(u'@');
        // Position 0 means an empty local part and -1 means no "@" at all.
        if (at <= 0 || !AllOf(address.left(at), IsBareAddressChar))
            return false;
    }
    const QStringView domain = address.mid(at + 1);
    // IsBareAddressChar lets "@" through, so a second one needs its own test.
    return !domain.isEmpty() && !domain.contains(u'@') && AllOf(domain, IsBareAddressChar);
}

void CvCheckEnvelopeAddress(const QString& AAddress)
{
    if (!CvIsValidEnvelopeAddress(AAddress))
        throw ECvInvalidEMailAddress(CvInvalidAddressText(AAddress));
}

bool CvParseMailbox(const QString& AText, TCvEMailAddressItem& VItem)
{
    const QStringView text = CvTrim(AText);
    QString name;
    QStringView address = text;
    const qsizetype open = IndexOutsideQuotes(text, u'<');
    if (open >= 0) {
        if (!text.endsWith(u'>') || !ReadDisplayName(text.left(open), name))
            return false;
        // Drops both brackets: N <a@b> has size 7 and "<" at 2, so three characters are taken from
        // position 3. Any further bracket stays in the address and makes it invalid.
        address = CvTrim(text.mid(open + 1, text.size() - open - 2));
    }
    if (!CvIsValidEnvelopeAddress(address.toString()))
        return false;
    VItem.SetName(name);
    VItem.SetAddress(address.toString());
    return true;
}

bool CvParseMailboxList(const QString& AText, TCvEMailAddressList& VList, QString* VInvalid)
{
    TCvEMailAddressList list;
    for (const QStringView entry : SplitEntries(AText)) {
        const QString text = CvTrim(WithoutGroupName(entry)).toString();
        if (text.isEmpty())
            continue;
        // The new item goes into the local list, so a failure here leaves VList as it was.
        if (!CvParseMailbox(text, list.Add())) {
            if (VInvalid)
                *VInvalid = text;
            return false;
        }
    }
    // Reached with no items when the text held only blanks, separators or empty groups.
    if (list.Count() == 0) {
        if (VInvalid)
            *VInvalid = CvTrim(AText).toString();
        return false;
    }
    VList.Assign(list);
    return true;
}
