/*
 * Converts between text and bytes through stateless objects, each created on first use and then
 * shared by its callers. The ASCII and eight-bit forms are one class with different limits.
 */
#include "platform/CvByteEncoding.h"

namespace {

class TEightBit final : public TCvByteEncoding {
public:
    explicit TEightBit(char16_t ALimit) : FLimit(ALimit) {}

    QByteArray GetBytes(const QString& AText) const override
    {
        QByteArray out(AText.size(), Qt::Uninitialized);
        char* d = out.data();
        for (QChar c : AText)
            *d++ = c.unicode() < FLimit ? char(c.unicode()) : '?';
        return out;
    }

    QString GetString(const QByteArray& ABytes) const override
    {
        QString out(ABytes.size(), Qt::Uninitialized);
        QChar* d = out.data();
        for (char b : ABytes) {
            // Where char is signed, byte 0xE9 would be -23 and slip under the limit of 128; as
            // unsigned it is 233.
            const auto u = static_cast<unsigned char>(b);
            *d++ = u < FLimit ? QChar(u) : QChar(u'?');
        }
        return out;
    }

private:
    char16_t FLimit;
};

class TUtf8 final : public TCvByteEncoding {
public:
    QByteArray GetBytes(const QString& AText) const override { return AText.toUtf8(); }
    QString GetString(const QByteArray& ABytes) const override { return QString::fromUtf8(ABytes); }
};

} // namespace

const TCvByteEncoding& CvEightBitEncoding()
{
    static const TEightBit e(256);
    return e;
}

const TCvByteEncoding& CvAsciiEncoding()
{
    static const TEightBit e(128);
    return e;
}

const TCvByteEncoding& CvUtf8Encoding()
{
    static const TUtf8 e;
    return e;
}
