#pragma once
// Defines TCvCodePageEncoding.
// Windows code pages on this platform: a table from code-page numbers to iconv names, and a byte
// encoding that converts through iconv. "The platform can convert to a code page" means that the
// code page has an iconv name here and iconv_open accepts it.
//
// Conversion never throws: a character the code page lacks becomes "?" (written in the code
// page, so stateful encodings such as ISO-2022-JP stay consistent), and bytes that are not valid
// in the code page become U+FFFD when decoding. Input text and bytes may be anything.

#include "platform/CvByteEncoding.h"

#include <QtGlobal>
#include <memory>

// The iconv name of ACodePage, or nullptr when the table has none.
const char* CodePageIconvName(quint16 ACodePage);

// Whether text can be converted to ACodePage here.
bool CodePageCanConvert(quint16 ACodePage);

class TCvCodePageEncoding final : public TCvByteEncoding {
public:
    // nullptr when the platform cannot convert to ACodePage.
    static std::unique_ptr<TCvCodePageEncoding> Create(quint16 ACodePage);
    ~TCvCodePageEncoding() override;
    TCvCodePageEncoding(const TCvCodePageEncoding&) = delete;
    TCvCodePageEncoding& operator=(const TCvCodePageEncoding&) = delete;

    quint16 CodePage() const { return FCodePage; }
    QByteArray GetBytes(const QString& AText) const override;
    QString GetString(const QByteArray& ABytes) const override;

private:
    struct TConverters;
    TCvCodePageEncoding(quint16 ACodePage, std::unique_ptr<TConverters> AConverters);

    quint16 FCodePage;
    std::unique_ptr<TConverters> FConverters;
};
