/*
 * Converts header text through the platform's code pages, using the charset table to turn a name
 * into a page number. The shared object keeps no state, so each call looks the name up again.
 */
#include "coders/CvHeaderCoderCodePage.h"

#include "coders/CvCharsetTable.h"
#include "platform/CvCodePage.h"

const TCvHeaderCoderCodePage& TCvHeaderCoderCodePage::Instance()
{
    static const TCvHeaderCoderCodePage coder;
    return coder;
}

QString TCvHeaderCoderCodePage::Decode(const QString& ACharSet, const QByteArray& ABytes) const
{
    const auto encoding = TCvCodePageEncoding::Create(CodePageOfCharset(ACharSet));
    return encoding ? encoding->GetString(ABytes) : QString();
}

QByteArray TCvHeaderCoderCodePage::Encode(const QString& ACharSet, const QString& AText) const
{
    const auto encoding = TCvCodePageEncoding::Create(CodePageOfCharset(ACharSet));
    return encoding ? encoding->GetBytes(AText) : QByteArray();
}

bool TCvHeaderCoderCodePage::CanHandle(const QString& ACharSet) const
{
    // Page 0 means no usage here, so the name is refused before the platform is asked.
    const quint16 codePage = CodePageOfCharset(ACharSet);
    return codePage != 0 && CodePageCanConvert(codePage);
}
