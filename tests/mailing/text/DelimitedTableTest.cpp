#include "mailing/text/DelimitedTable.h"

#include "tests/support/CvQtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TTableCase {
    const char* Why;
    QByteArray Bytes;
    QStringList Columns;
    QList<QStringList> Rows;
};

QByteArray Utf16(QStringConverter::Encoding AEncoding, const QString& AText)
{
    QStringEncoder encoder(AEncoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(AText);
}

void ExpectTables(const TTableCase* ABegin, const TTableCase* AEnd)
{
    for (const TTableCase* c = ABegin; c != AEnd; ++c) {
        const TDelimitedTable table = CvReadDelimitedTable(c->Bytes);
        EXPECT_EQ(table.Columns, c->Columns) << c->Why;
        EXPECT_EQ(table.Rows, c->Rows) << c->Why;
    }
}

TEST(DelimitedTable, ReadsTheExamplesOfRfc4180)
{
    const TTableCase cases[] = {
        {"RFC 4180 2.1: records end with CR LF",
         "aaa,bbb,ccc\r\nzzz,yyy,xxx\r\n",
         {"aaa", "bbb", "ccc"},
         {{"zzz", "yyy", "xxx"}}},
        {"RFC 4180 2.2: the last record may have no line break",
         "aaa,bbb,ccc\r\nzzz,yyy,xxx",
         {"aaa", "bbb", "ccc"},
         {{"zzz", "yyy", "xxx"}}},
        {"RFC 4180 2.3: a header line",
         "field_name,field_name,field_name\r\naaa,bbb,ccc\r\n"
         "zzz,yyy,xxx\r\n",
         {"field_name", "field_name", "field_name"},
         {{"aaa", "bbb", "ccc"}, {"zzz", "yyy", "xxx"}}},
        {"RFC 4180 2.4: spaces are part of a value",
         "a,b\r\naaa , bbb \r\n",
         {"a", "b"},
         {{"aaa ", " bbb "}}},
        {"RFC 4180 2.5: quoted values",
         "\"aaa\",\"bbb\",\"ccc\"\r\nzzz,yyy,xxx",
         {"aaa", "bbb", "ccc"},
         {{"zzz", "yyy", "xxx"}}},
        {"RFC 4180 2.6: a quoted value holds CR LF and the delimiter",
         "a,b,c\r\n\"aaa\",\"b\r\nbb\",\"c,cc\"\r\nzzz,yyy,xxx",
         {"a", "b", "c"},
         {{"aaa", "b\r\nbb", "c,cc"}, {"zzz", "yyy", "xxx"}}},
        {"RFC 4180 2.7: a doubled quote is one quote",
         "a,b,c\r\n\"aaa\",\"b\"\"bb\",\"ccc\"\r\n",
         {"a", "b", "c"},
         {{"aaa", "b\"bb", "ccc"}}},
    };
    ExpectTables(std::begin(cases), std::end(cases));
}

TEST(DelimitedTable, FindsTheDelimiterInTheHeader)
{
    const TTableCase cases[] = {
        {"semicolons, as spreadsheets write with a decimal comma",
         "Email;Name;Amount\r\nanna@example.com;Meier, Anna;3,50\r\n",
         {"Email", "Name", "Amount"},
         {{"anna@example.com", "Meier, Anna", "3,50"}}},
        {"tabs (.tsv)",
         "email\tname\nbo@example.com\tSmith, Bo; Jr\n",
         {"email", "name"},
         {{"bo@example.com", "Smith, Bo; Jr"}}},
        {"the most frequent candidate wins",
         "a;b;c,d\nx;y;z,w\n",
         {"a", "b", "c,d"},
         {{"x", "y", "z,w"}}},
        {"a tie goes to the comma", "a,b;c\nx,y;z\n", {"a", "b;c"}, {{"x", "y;z"}}},
        {"a tie of semicolon and tab goes to the semicolon",
         "a;b\tc\nx;y\tz\n",
         {"a", "b\tc"},
         {{"x", "y\tz"}}},
        {"delimiters inside quotes do not count",
         "\"x,y,z\";\"v,w\"\n1;2\n",
         {"x,y,z", "v,w"},
         {{"1", "2"}}},
        {"one column: values are split at commas only",
         "email\na@example.com\nb;c\n",
         {"email"},
         {{"a@example.com"}, {"b;c"}}},
        {"a quoted header cell with a line break",
         "\"e\nmail\";name\na;b\n",
         {"e\nmail", "name"},
         {{"a", "b"}}},
    };
    ExpectTables(std::begin(cases), std::end(cases));
}

TEST(DelimitedTable, DecodesByteOrderMarksUtf8AndWindows1252)
{
    const QString text = QStringLiteral("email;name\r\na@example.com;Zoë Ñandú 日本\r\n");
    const QStringList columns{"email", "name"};
    const QList<QStringList> rows{{"a@example.com", QStringLiteral("Zoë Ñandú 日本")}};
    const TTableCase cases[] = {
        {"UTF-8 without mark", text.toUtf8(), columns, rows},
        {"UTF-8 mark (EF BB BF) is not part of the first column's name",
         "\xEF\xBB\xBF" + text.toUtf8(), columns, rows},
        {"UTF-16 LE with mark, QStringEncoder", Utf16(QStringConverter::Utf16LE, text), columns,
         rows},
        {"UTF-16 BE with mark, QStringEncoder", Utf16(QStringConverter::Utf16BE, text), columns,
         rows},
        {"UTF-16 with mark, bytes of Python's 'email;name\\r\\na@example.com;Zoë\\r\\n'"
         ".encode('utf-16')",
         QByteArray("\xff\xfe"
                    "e\0m\0a\0i\0l\0;\0n\0a\0m\0e\0\r\0\n\0"
                    "a\0@\0e\0x\0a\0m\0p\0l\0e\0.\0c\0o\0m\0;\0Z\0o\0\xeb\0\r\0\n\0",
                    2 + 2 * 31),
         columns,
         {{"a@example.com", QStringLiteral("Zoë")}}},
        {"windows-1252: E9 é, 80 €, 9F Ÿ, 8A Š (Python's cp1252 codec)",
         "name,price\r\nRen\xE9 \x9F\x8A,\x80 5\r\n",
         {"name", "price"},
         {{QStringLiteral("René ŸŠ"), QStringLiteral("€ 5")}}},
        {"one invalid byte makes the whole file windows-1252",
         "name\r\nZo\xC3\xAB\r\nRen\xE9\r\n",
         {"name"},
         {{QStringLiteral("ZoÃ«")}, {QStringLiteral("René")}}},
    };
    ExpectTables(std::begin(cases), std::end(cases));
}

TEST(DelimitedTable, ReadsRaggedRowsEmptyLinesAndLooseQuotes)
{
    const TTableCase cases[] = {
        {"short rows are padded, long rows cut at the header's width",
         "a,b,c\r\n1\r\n1,2,3,4,5\r\n",
         {"a", "b", "c"},
         {{"1", "", ""}, {"1", "2", "3"}}},
        {"empty lines, before the header too, are no rows",
         "\r\n\nemail\r\n\r\na@example.com\n\n\r\n",
         {"email"},
         {{"a@example.com"}}},
        {"a line of delimiters is a row of empty values", "a,b\n,\n", {"a", "b"}, {{"", ""}}},
        {"LF alone and CR alone end records",
         "a,b\nc,d\re,f",
         {"a", "b"},
         {{"c", "d"}, {"e", "f"}}},
        {"a line break in quotes is kept as it is (LF, CR LF)",
         "a,b\n\"1\n2\",\"3\r\n4\"\n",
         {"a", "b"},
         {{"1\n2", "3\r\n4"}}},
        {"header names are trimmed, values not",
         " Email , Name\t\r\n x , y \r\n",
         {"Email", "Name"},
         {{" x ", " y "}}},
        {"a quote inside a value is an ordinary character",
         "a,b\nx\"y,5\"\n",
         {"a", "b"},
         {{"x\"y", "5\""}}},
        {"text after the closing quote is kept (Python's csv does so)",
         "a,b\n\"ab\"c\"d\",e\n",
         {"a", "b"},
         {{"abc\"d\"", "e"}}},
        {"an unclosed quote runs to the end of the file",
         "a,b\n\"x,y\nz",
         {"a", "b"},
         {{"x,y\nz", ""}}},
        {"an empty quoted value and a trailing delimiter",
         "a,b,c\n\"\",x,\n",
         {"a", "b", "c"},
         {{"", "x", ""}}},
        {"U+FEFF at a value's start is text: only the file's first one is a mark",
         "\xEF\xBB\xBF"
         "a,b\r\n\xEF\xBB\xBF"
         "x,\"\xEF\xBB\xBF"
         "y\"\r\n",
         {"a", "b"},
         {{QStringLiteral("\uFEFFx"), QStringLiteral("\uFEFFy")}}},
        {"an empty file", "", {}, {}},
        {"a byte-order mark alone", "\xEF\xBB\xBF", {}, {}},
        {"a header alone", "email,name\r\n", {"email", "name"}, {}},
    };
    ExpectTables(std::begin(cases), std::end(cases));
}

TEST(DelimitedTable, WritesTablesThatReadBackTheSame)
{
    const TDelimitedTable tables[] = {
        {{"email", "name"}, {{"a@example.com", "Meier, \"Anna\"\r\nline 2"}, {"b", ""}}},
        {{"a;b", "c\td"}, {{"1", "2"}}},
        {{"email"}, {{""}, {"x"}, {""}}},
        {{QStringLiteral("\uFEFFid"), "x"}, {{"1", "2"}}},
    };
    for (const TDelimitedTable& table : tables) {
        const QByteArray csv = CvDelimitedTableCsv(table);
        const TDelimitedTable read = CvReadDelimitedTable(csv);
        EXPECT_EQ(read.Columns, table.Columns) << csv.toStdString();
        EXPECT_EQ(read.Rows, table.Rows) << csv.toStdString();
    }
    EXPECT_EQ(CvDelimitedTableCsv({{"email", "x;y"}, {{"a", "b,c"}}}),
              "email,\"x;y\"\r\na,\"b,c\"\r\n");
}

TEST(DelimitedTable, NamesTablesByTheirEnding)
{
    EXPECT_TRUE(CvIsTableFileName("list.csv"));
    EXPECT_TRUE(CvIsTableFileName("/home/u/List.TSV"));
    EXPECT_FALSE(CvIsTableFileName("list.elst"));
    EXPECT_FALSE(CvIsTableFileName("csv"));
}

// Python's csv module (the excel dialect, told the delimiter) as an independent reader of a file
// with every trap at once.
TEST(DelimitedTable, AgreesWithPythonsCsvModule)
{
    const QByteArray file =
        "\xEF\xBB\xBF Name ;Email;Company;Note\r\n"
        "Zoë Müller;zoe@example.com;\"Acme; Inc.\";\"said \"\"hi\"\"\r\nand left\"\r\n"
        "\r\n"
        "\"Smith, Bo\";bo@example.com;;\"a\nb\"\n"
        "Ann;ann@example.com\r\n"
        "Long;l@example.com;x;y;z;w\r\n"
        "\"q\"tail;x\"y;\"\";\r"
        "日本;jp@example.com;\"\";\"\"\"\"\r\n";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tricky.csv");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    const char* script = R"(
import csv, json, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    rows = [r for r in csv.reader(f, delimiter=';') if r]
header = [c.strip() for c in rows[0]]
width = len(header)
body = [(r + [''] * width)[:width] for r in rows[1:]]
print(json.dumps([header] + body))
)";
    QProcess python;
    python.start(CORVELLE_PYTHON, {"-c", script, path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(expected.size(), 7);

    const TDelimitedTable table = CvReadDelimitedTable(file);
    EXPECT_EQ(table.Columns, expected[0].toVariant().toStringList());
    ASSERT_EQ(table.Rows.size(), expected.size() - 1);
    for (qsizetype i = 0; i < table.Rows.size(); ++i)
        EXPECT_EQ(table.Rows[i], expected[i + 1].toVariant().toStringList()) << i;
}

} // namespace
