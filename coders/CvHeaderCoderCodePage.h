#pragma once
// The coder for every charset of the charset table whose code page the platform can convert.
// Characters the code page lacks become "?"; a conversion that cannot start gives empty bytes.

#include "coders/CvHeaderCoder.h"

class TCvHeaderCoderCodePage final : public TCvHeaderCoder {
public:
    static const TCvHeaderCoderCodePage& Instance();

    QString Decode(const QString& ACharSet, const QByteArray& ABytes) const override;
    QByteArray Encode(const QString& ACharSet, const QString& AText) const override;
    bool CanHandle(const QString& ACharSet) const override;

private:
    TCvHeaderCoderCodePage() = default;
};
