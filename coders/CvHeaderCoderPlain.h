#pragma once
// The coder for single-byte charsets taken character by character: names beginning with "ISO"
// (except exactly "ISO-2022-JP"), "WINDOWS", "KOI8" or "GB2312", and exactly "US-ASCII" (case
// ignored). Text becomes bytes by the 8-bit rule: codes below 256 become that byte, others "?".

#include "coders/CvHeaderCoder.h"

class TCvHeaderCoderPlain final : public TCvHeaderCoder {
public:
    static const TCvHeaderCoderPlain& Instance();

    QString Decode(const QString& ACharSet, const QByteArray& ABytes) const override;
    QByteArray Encode(const QString& ACharSet, const QString& AText) const override;
    bool CanHandle(const QString& ACharSet) const override;

private:
    TCvHeaderCoderPlain() = default;
};
