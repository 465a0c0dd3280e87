#pragma once
// The coder for "UTF-8" and "UTF-7" (case ignored).

#include "coders/CvHeaderCoder.h"

class TCvHeaderCoderUTF final : public TCvHeaderCoder {
public:
    static const TCvHeaderCoderUTF& Instance();

    QString Decode(const QString& ACharSet, const QByteArray& ABytes) const override;
    // Empty bytes for any other charset name.
    QByteArray Encode(const QString& ACharSet, const QString& AText) const override;
    bool CanHandle(const QString& ACharSet) const override;

private:
    TCvHeaderCoderUTF() = default;
};
