/*
 * Converts UTF-8 with Qt's own functions and UTF-7 through a platform code page converter. Decode
 * and Encode test the name themselves, so a direct call with another charset yields an empty
 * result.
 */
#include "coders/CvHeaderCoderUTF.h"

#include "platform/CvCodePage.h"

namespace {

constexpr quint16 CodePageUtf7 = 65000;

bool IsUtf8(const QString& ACharSet)
{
    return ACharSet.compare(u"UTF-8", Qt::CaseInsensitive) == 0;
}

bool IsUtf7(const QString& ACharSet)
{
    return ACharSet.compare(u"UTF-7", Qt::CaseInsensitive) == 0;
}

} // namespace

const TCvHeaderCoderUTF& TCvHeaderCoderUTF::Instance()
{
    static const TCvHeaderCoderUTF coder;
    return coder;
}

QString TCvHeaderCoderUTF::Decode(const QString& ACharSet, const QByteArray& ABytes) const
{
    // Qt puts replacement characters in place of malformed UTF-8, so bad input does not stop the
    // conversion.
    if (IsUtf8(ACharSet))
        return QString::fromUtf8(ABytes);
    if (IsUtf7(ACharSet))
        if (const auto utf7 = TCvCodePageEncoding::Create(CodePageUtf7))
            return utf7->GetString(ABytes);
    return {};
}

QByteArray TCvHeaderCoderUTF::Encode(const QString& ACharSet, const QString& AText) const
{
    if (IsUtf8(ACharSet))
        return AText.toUtf8();
    // If no converter can be created, control falls through to the empty result below.
    if (IsUtf7(ACharSet))
        if (const auto utf7 = TCvCodePageEncoding::Create(CodePageUtf7))
            return utf7->GetBytes(AText);
    return {};
}

bool TCvHeaderCoderUTF::CanHandle(const QString& ACharSet) const
{
    return IsUtf8(ACharSet) || IsUtf7(ACharSet);
}
