#include "mailing/text/DelimitedTable.h"

#include "mailing/text/CsvRecord.h"
#include "platform/CvTextFile.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// The reader works on bytes of UTF-8 or windows-1252: in both the delimiters, the quote and the
// line breaks are single ASCII bytes, never part of a longer sequence, so a file in either (most
// are) is read in place, without a decoded copy of the whole text beside the table; each value
// is decoded from its slice. UTF-16 is converted to UTF-8 first.
using TText = QByteArrayView;
using TDecode = QString (*)(QByteArrayView);

constexpr std::array<char, 3> KDelimiters = {',', ';', '\t'}; // the order breaks ties

// QString::fromUtf8 takes a leading U+FEFF for a byte-order mark and drops it; in a value it
// is text.
QString DecodeUtf8(QByteArrayView AText)
{
    QString text = QString::fromUtf8(AText);
    if (AText.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(QChar::ByteOrderMark));
    return text;
}

// The file's text without a mark, and how its values decode, as CvDecodeText reads the file:
// ABytes themselves when they are UTF-8 or windows-1252, else their UTF-8 form, kept in
// VConverted.
TText TextOf(const QByteArray& ABytes, QByteArray& VConverted, TDecode& VDecode)
{
    const TText bytes(ABytes);
    const bool utf8Mark = bytes.startsWith("\xEF\xBB\xBF");
    const bool utf16Mark = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    const TText afterMark = bytes.sliced(utf8Mark ? 3 : 0);
    VDecode = DecodeUtf8;
    if (!utf16Mark && CvIsUtf8(afterMark))
        return afterMark;
    if (!utf16Mark && !utf8Mark) {
        VDecode = CvDecodeWindows1252;
        return bytes;
    }
    VConverted = CvDecodeTextToUtf8(ABytes); // UTF-16, or UTF-8 with errors after its mark
    return VConverted;
}

bool IsLineBreak(char AChar)
{
    return AChar == '\r' || AChar == '\n';
}

// Moves AAt past the line break there (CR LF, LF or CR), if any.
void SkipLineBreak(TText AText, qsizetype& AAt)
{
    if (AAt < AText.size() && AText[AAt] == '\r')
        ++AAt;
    if (AAt < AText.size() && AText[AAt] == '\n')
        ++AAt;
}

void SkipEmptyLines(TText AText, qsizetype& AAt)
{
    while (AAt < AText.size() && IsLineBreak(AText[AAt]))
        SkipLineBreak(AText, AAt);
}

// The closing quote of the quoted value that opens at AQuote (a doubled quote does not close
// it), or the end of the text.
qsizetype ClosingQuote(TText AText, qsizetype AQuote)
{
    for (qsizetype i = AQuote + 1; i < AText.size(); ++i) {
        if (AText[i] != '"')
            continue;
        if (i + 1 < AText.size() && AText[i + 1] == '"')
            ++i;
        else
            return i;
    }
    return AText.size();
}

// The candidate that occurs most often outside quotes in the record at AFrom. The delimiter is
// not known yet, so a quote opens a quoted value at the start of the line or after any of them.
char FindDelimiter(TText AText, qsizetype AFrom)
{
    std::array<int, KDelimiters.size()> counts{};
    bool fieldStart = true;
    for (qsizetype i = AFrom; i < AText.size() && !IsLineBreak(AText[i]);) {
        if (AText[i] == '"' && fieldStart) {
            i = std::min(ClosingQuote(AText, i) + 1, AText.size());
            fieldStart = false;
            continue;
        }
        const auto found = std::find(KDelimiters.begin(), KDelimiters.end(), AText[i]);
        fieldStart = found != KDelimiters.end();
        if (fieldStart)
            ++counts[size_t(found - KDelimiters.begin())];
        ++i;
    }
    const auto most = std::max_element(counts.begin(), counts.end()); // the first of equals
    return KDelimiters[size_t(most - counts.begin())];
}

// Reads records one after the other in a single pass over the text. A value without doubled
// quotes is decoded straight from its slice of the text.
class TRecordReader {
public:
    TRecordReader(TText AText, TDecode ADecode, char ADelimiter)
        : FText(AText), FDecode(ADecode), FDelimiter(ADelimiter)
    {
    }

    // Reads the next record that is not an empty line into VValues (at most AWidth values kept;
    // the rest are read past); false at the end of the text.
    bool Next(QStringList& VValues, qsizetype AWidth)
    {
        VValues.clear();
        SkipEmptyLines(FText, FAt);
        if (FAt >= FText.size())
            return false;
        for (;;) {
            const bool keep = VValues.size() < AWidth;
            QString value = FAt < FText.size() && FText[FAt] == '"' ? Quoted() : Decoded(Plain());
            if (keep)
                VValues << std::move(value);
            if (FAt >= FText.size() || FText[FAt] != FDelimiter)
                break;
            ++FAt;
        }
        SkipLineBreak(FText, FAt);
        return true;
    }

private:
    QString Decoded(TText AText) const { return AText.isEmpty() ? QString() : FDecode(AText); }

    // Up to the delimiter or the line's end; quotes in it are taken as they are.
    TText Plain()
    {
        const qsizetype from = FAt;
        while (FAt < FText.size() && FText[FAt] != FDelimiter && !IsLineBreak(FText[FAt]))
            ++FAt;
        return FText.sliced(from, FAt - from);
    }

    // A value that opens with a quote: to the closing quote, each doubled quote read as one;
    // an unclosed quote runs to the end of the text. What follows the closing quote up to the
    // delimiter is kept after the quoted part, as other readers do.
    QString Quoted()
    {
        const qsizetype from = FAt + 1;
        const qsizetype closing = ClosingQuote(FText, FAt);
        const TText quoted = FText.sliced(from, closing - from);
        FAt = std::min(closing + 1, FText.size());
        const TText after = Plain();
        if (!quoted.contains('"') && after.isEmpty())
            return Decoded(quoted);
        // Inside the quotes every quote is one of a doubled pair.
        QByteArray value = quoted.toByteArray().replace("\"\"", "\"");
        return Decoded(value.append(after));
    }

    TText FText;
    TDecode FDecode;
    char FDelimiter;
    qsizetype FAt = 0;
};

} // namespace

bool CvIsTableFileName(const QString& AFileName)
{
    return AFileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
           AFileName.endsWith(QStringLiteral(".tsv"), Qt::CaseInsensitive);
}

TDelimitedTable CvReadDelimitedTable(const QByteArray& ABytes)
{
    QByteArray converted;
    TDecode decode = nullptr;
    const TText text = TextOf(ABytes, converted, decode);
    qsizetype headerAt = 0;
    SkipEmptyLines(text, headerAt);
    TRecordReader reader(text, decode, FindDelimiter(text, headerAt));

    TDelimitedTable table;
    if (!reader.Next(table.Columns, std::numeric_limits<qsizetype>::max()))
        return table;
    for (QString& column : table.Columns)
        column = column.trimmed();
    const qsizetype width = table.Columns.size();
    for (;;) {
        QStringList values;
        values.reserve(width);
        if (!reader.Next(values, width))
            return table;
        values.resize(width);
        table.Rows << std::move(values);
    }
}

QByteArray CvDelimitedTableCsv(const TDelimitedTable& ATable)
{
    // Read back, the header must show the comma as its delimiter again (a column name holding
    // a semicolon or a tab is quoted), and a record of one empty value must not be an empty line.
    const auto record = [](const QStringList& AValues, QStringView AAlsoQuoted) {
        return AValues.size() == 1 && AValues[0].isEmpty() ? QStringLiteral("\"\"\r\n")
                                                           : CvCsvRecord(AValues, AAlsoQuoted);
    };
    QString text = record(ATable.Columns, u";\t");
    for (const QStringList& row : ATable.Rows)
        text += record(row, {});
    // A mark at the start when the first column's name begins with U+FEFF, which reading drops.
    return CvEncodeText(text);
}
