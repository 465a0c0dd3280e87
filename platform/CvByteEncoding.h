#pragma once
// Conversions between text (UTF-16 QString) and the bytes that go to a file or a connection.
// Encoders never throw on characters they cannot represent: they write "?" instead, unless a
// subclass documents otherwise.

#include <QByteArray>
#include <QString>
#include <memory>

class TCvByteEncoding {
public:
    virtual ~TCvByteEncoding() = default;
    virtual QByteArray GetBytes(const QString& AText) const = 0;
    virtual QString GetString(const QByteArray& ABytes) const = 0;
};

// Characters below 256 become the byte of that value, all others "?"; bytes map one to one back.
const TCvByteEncoding& CvEightBitEncoding();
// 7-bit ASCII: characters from 128 up become "?" in both directions.
const TCvByteEncoding& CvAsciiEncoding();
// UTF-8 without byte-order mark.
const TCvByteEncoding& CvUtf8Encoding();
