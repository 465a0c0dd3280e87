#pragma once
// The coder for "ISO-2022-JP" (case ignored) over text whose characters are Shift_JIS bytes
// (one byte per character, as the system's Japanese byte form of a header once was): half-width
// katakana become their full-width JIS X 0208 forms (with voiced and semi-voiced marks joined),
// Shift_JIS pairs become JIS X 0208 pairs, switched in with ESC $ B and out with ESC ( B; the
// result always ends in single-byte mode. Bytes Shift_JIS leaves undefined are skipped and
// characters above 0xFF become "?". Decoding reads real ISO-2022-JP into text.

#include "coders/CvHeaderCoder.h"

class TCvHeaderCoder2022JP final : public TCvHeaderCoder {
public:
    static const TCvHeaderCoder2022JP& Instance();

    QString Decode(const QString& ACharSet, const QByteArray& ABytes) const override;
    QByteArray Encode(const QString& ACharSet, const QString& AText) const override;
    bool CanHandle(const QString& ACharSet) const override;

private:
    TCvHeaderCoder2022JP() = default;
};
