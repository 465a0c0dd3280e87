/*
 * Resolves charset names against a fixed table and derives a code page, a byte encoding or a
 * default header charset from the row found. Lookups by name go through a hash built on first use;
 * a name it lacks falls to row 0, whose code page 0 selects the 8-bit encoding. Rows are passed
 * around by number, so the included data must stay in the order that the header's row constants
 * assume.
 */
#include "coders/CvCharsetTable.h"

#include "platform/CvCodePage.h"

#include <QHash>
#include <array>

namespace {

// Surplus rows fail to compile, but missing ones would silently become rows with a null name and
// code page 0.
constexpr std::array<TCvCharsetRow, CharsetTableSize> Rows = {{
#include "coders/CvCharsetTableData.inc"
}};

// Row of every name, lower-cased; the first row wins, as a scan from row 0 would find it.
const QHash<QString, int>& RowsByName()
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> result;
        result.reserve(CharsetTableSize);
        // Walking backwards lets the lowest row overwrite later duplicates: for one name in rows 9
        // and 5, 9 is stored first and then replaced by 5.
        for (int row = CharsetTableSize - 1; row >= 0; --row)
            result[QString::fromLatin1(Rows[row].Name).toLower()] = row;
        return result;
    }();
    return index;
}

// An owned handle on one of the process-wide encodings.
class TSharedEncoding final : public TCvByteEncoding {
public:
    // Keeps only a reference, so AEncoding must outlive this object; deleting the handle leaves
    // the shared encoding alone.
    explicit TSharedEncoding(const TCvByteEncoding& AEncoding) : FEncoding(AEncoding) {}
    QByteArray GetBytes(const QString& AText) const override { return FEncoding.GetBytes(AText); }
    QString GetString(const QByteArray& ABytes) const override
    {
        return FEncoding.GetString(ABytes);
    }

private:
    const TCvByteEncoding& FEncoding;
};

std::unique_ptr<TCvByteEncoding> Shared(const TCvByteEncoding& AEncoding)
{
    return std::make_unique<TSharedEncoding>(AEncoding);
}

} // namespace

const TCvCharsetRow& CharsetTable(int ARow)
{
    // A negative row becomes a huge size_t, so at() rejects it like one past the end.
    return Rows.at(size_t(ARow));
}

QString CharsetName(int ARow)
{
    return QString::fromLatin1(CharsetTable(ARow).Name);
}

int CharsetIndex(const QString& ACharSet)
{
    return RowsByName().value(ACharSet.toLower(), csrUnknown);
}

quint16 CodePageOfCharset(const QString& ACharSet)
{
    return Rows[size_t(CharsetIndex(ACharSet))].CodePage;
}

std::unique_ptr<TCvByteEncoding> CharsetToByteEncoding(const QString& ACharSet)
{
    if (ACharSet.isEmpty())
        return Shared(CvEightBitEncoding());
    switch (const quint16 codePage = CodePageOfCharset(ACharSet)) {
    case 0:
        return Shared(CvEightBitEncoding());
    case 20127:
        return Shared(CvAsciiEncoding());
    case 65001:
        return Shared(CvUtf8Encoding());
    default:
        // A null result means the code page cannot be converted, and the 8-bit encoding takes
        // over.
        if (auto encoding = TCvCodePageEncoding::Create(codePage))
            return encoding;
        return Shared(CvEightBitEncoding());
    }
}

int CharsetRowForLocale(const QLocale& ALocale)
{
    switch (ALocale.language()) {
    case QLocale::Chinese: {
        const auto territory = ALocale.territory();
        // The script outranks the territory: traditional script in China still gives Big5.
        const bool simplified = ALocale.script() == QLocale::SimplifiedHanScript ||
                                (ALocale.script() != QLocale::TraditionalHanScript &&
                                 (territory == QLocale::China || territory == QLocale::Singapore));
        return simplified ? csrGB2312 : csrBig5;
    }
    case QLocale::Japanese:
        return csrISO2022JP;
    case QLocale::Korean:
        return csrEUCKR;
    case QLocale::Russian:
        return csrKOI8R;
    case QLocale::Ukrainian:
        return csrWindows1251;
    default:
        return csrUnicode11;
    }
}

int DefaultCharSetForLocale()
{
    static const int row = CharsetRowForLocale(QLocale::system());
    return row;
}
