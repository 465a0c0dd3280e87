/*
 * Converts between characters and bytes with the shared 8-bit encoding, whatever charset name is
 * passed. The name matters only in CanHandle, which decides whether the list may choose this
 * coder.
 */
#include "coders/CvHeaderCoderPlain.h"

#include "platform/CvByteEncoding.h"

const TCvHeaderCoderPlain& TCvHeaderCoderPlain::Instance()
{
    static const TCvHeaderCoderPlain coder;
    return coder;
}

QString TCvHeaderCoderPlain::Decode(const QString&, const QByteArray& ABytes) const
{
    return CvEightBitEncoding().GetString(ABytes);
}

QByteArray TCvHeaderCoderPlain::Encode(const QString&, const QString& AText) const
{
    return CvEightBitEncoding().GetBytes(AText);
}

bool TCvHeaderCoderPlain::CanHandle(const QString& ACharSet) const
{
    constexpr auto ci = Qt::CaseInsensitive;
    if (ACharSet.startsWith(u"ISO", ci))
        return ACharSet.compare(u"ISO-2022-JP", ci) != 0;
    // The prefixes admit whole families, such as windows-1252 and KOI8-R.
    return ACharSet.startsWith(u"WINDOWS", ci) || ACharSet.startsWith(u"KOI8", ci) ||
           ACharSet.startsWith(u"GB2312", ci) || ACharSet.compare(u"US-ASCII", ci) == 0;
}
