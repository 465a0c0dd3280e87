/*
 * Makes Message-IDs in two steps: first a domain is taken from an address, then random digits are
 * put in front of it. The address is free text, so syntax checks decide whether its domain is used
 * or the local host name takes its place. The second step inserts the domain unchecked.
 */
#include "message/CvMessageId.h"

#include "coders/CvGlobalProtocols.h"
#include "platform/CvRandom.h"

#include <algorithm>

namespace {

constexpr int IdBytes = 16;

// RFC 5322 atext.
bool IsAtomChar(QChar AChar)
{
    static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    const char16_t c = AChar.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           specials.contains(AChar);
}

bool IsDotAtom(QStringView AText)
{
    if (AText.isEmpty())
        return false;
    // Splitting keeps empty pieces, so "a..b", ".a" and "a." each yield an empty atom and are
    // refused.
    for (const QStringView atom : AText.split(u'.'))
        if (atom.isEmpty() || !std::all_of(atom.begin(), atom.end(), IsAtomChar))
            return false;
    return true;
}

// "[" printable ASCII except "[", "]" and "\" "]".
bool IsDomainLiteral(QStringView AText)
{
    if (AText.size() < 2 || !AText.startsWith(u'[') || !AText.endsWith(u']'))
        return false;
    const QStringView inner = AText.mid(1, AText.size() - 2);
    return std::all_of(inner.begin(), inner.end(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7F && c != u'[' && c != u']' && c != u'\\';
    });
}

bool IsIdDomain(QStringView AText)
{
    return IsDotAtom(AText) || IsDomainLiteral(AText);
}

} // namespace

QString CvMessageIdDomain(const QString& AAddress)
{
    const qsizetype at = AAddress.lastIndexOf(u'@');
    // Without an "@" the domain stays empty, which both checks refuse, so the host name is used.
    const QString domain = at < 0 ? QString() : AAddress.mid(at + 1).trimmed();
    if (IsIdDomain(domain))
        return domain;
    const QString host = LocalComputerName();
    // A host name that is empty or holds a blank fails here too.
    return IsDotAtom(host) ? host : QStringLiteral("localhost");
}

QString CvNewMessageId(const QString& ADomain)
{
    return u'<' + QString::fromLatin1(CvRandomBytes(IdBytes).toHex()) + u'@' + ADomain + u'>';
}
