#include "platform/CvTextFile.h"
#include "tests/support/CvErrorCapture.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class TextFileTest : public ::testing::Test {
protected:
    QString PathOf(const char* AName) const { return FDir.filePath(QString::fromLatin1(AName)); }

    // Reuses one file name and truncates it, so each call replaces the input of the last. The file
    // is closed when the function returns, before the caller loads the path.
    QString WriteBytes(const QByteArray& ABytes)
    {
        const QString path = PathOf("input.txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ABytes);
        return path;
    }

    static QByteArray ReadBytes(const QString& APath)
    {
        QFile file(APath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir FDir;
};

struct TDecodeCase {
    const char* Why;
    QByteArray Bytes;
    QString Expected;
};

TEST_F(TextFileTest, DecodesByByteOrderMarkElseUtf8ElseWindows1252)
{
    // Lengths are given where the bytes contain NULs, which would otherwise end the literal.
    // Literals are split after a hex escape where a following A or a would count as another hex
    // digit. In the last case D800 and DC00 stand alone and give U+FFFD each, while D83D DE00 is a
    // pair and gives U+1F600.
    const TDecodeCase cases[] = {
        {"empty file", QByteArray(), QString()},
        {"UTF-8 mark",
         QByteArray("\xEF\xBB\xBF"
                    "A\xC3\xA9"),
         QStringLiteral("Aé")},
        {"UTF-16LE mark",
         QByteArray("\xFF\xFE"
                    "A\0\xE9\0\xAC\x20",
                    8),
         QStringLiteral("Aé€")},
        {"UTF-16BE mark", QByteArray("\xFE\xFF\0A\0\xE9\x20\xAC", 8), QStringLiteral("Aé€")},
        {"valid UTF-8 without mark", QByteArray("\xC3\xA9\xE2\x82\xAC"), QStringLiteral("é€")},
        {"windows-1252 without mark (E9 FC)", QByteArray("\xE9\xFC"), QStringLiteral("éü")},
        {"windows-1252 range 80..9F", QByteArray("\x80\x93\x9F"), QStringLiteral("€“Ÿ")},
        {"a second mark is text",
         QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                    "a"),
         QStringLiteral("\uFEFFa")},
        {"UTF-16 zero byte that is no NUL",
         QByteArray("\xFF\xFE\x00\x01"
                    "A\0",
                    6),
         QStringLiteral("\u0100A")},
        {"UTF-16 unpaired surrogates become U+FFFD",
         QByteArray("\xFF\xFE\x00\xD8"
                    "A\0\x00\xDC\x3D\xD8\x00\xDE",
                    12),
         QStringLiteral("\uFFFDA\uFFFD\U0001F600")},
    };
    for (const TDecodeCase& c : cases)
        EXPECT_EQ(CvLoadTextFile(WriteBytes(c.Bytes)), c.Expected) << c.Why;
}

// The UTF-8 form of a file's text is CvDecodeText's text, also where the reader cuts a large
// file into pieces (after a line feed past each mebibyte; UTF-16 and windows-1252 at each
// mebibyte).
TEST(TextFileUtf8, DecodingToUtf8GivesTheDecodedText)
{
    const QByteArray mebibyte(1 << 20, 'a');
    const QString units(1 << 19, u'a'); // UTF-16 units in a mebibyte
    const auto Utf16 = [](QStringConverter::Encoding AEncoding, const QString& AText) {
        QStringEncoder encoder(AEncoding, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder.encode(AText));
    };
    const struct {
        const char* Why;
        QByteArray Bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"UTF-8 without mark", "x\xC3\xA9\xE2\x82\xAC\n"},
        {"UTF-8 mark", "\xEF\xBB\xBFx\xC3\xA9"},
        {"a second mark stays text", "\xEF\xBB\xBF\xEF\xBB\xBF"
                                     "a"},
        {"windows-1252", "\xE9\xFC\x80\n"},
        {"invalid after a mark is replaced", "\xEF\xBB\xBF\xE9x"},
        {"UTF-16LE", QByteArray("\xFF\xFE"
                                "A\0\xE9\0\x00\xD8",
                                8)},
        {"a sequence across the first mebibyte", mebibyte.first((1 << 20) - 1) + "\xE2\x82\xAC\nb"},
        {"windows-1252 only in a later piece", mebibyte + "\n\xE9\n" + mebibyte},
        {"a truncated sequence at the very end", mebibyte + "\n\xE2\x82"},
        {"NUL kept", QByteArray("a\0b", 3)},
        {"UTF-16LE: a pair across the first mebibyte after the mark",
         Utf16(QStringConverter::Utf16LE,
               units.first(units.size() - 1) + QStringLiteral("\U0001F600b"))},
        {"UTF-16BE: a pair across the first mebibyte after the mark",
         Utf16(QStringConverter::Utf16BE,
               units.first(units.size() - 1) + QStringLiteral("\U0001F600b"))},
        {"UTF-16LE: a lone first half at the end of a piece",
         Utf16(QStringConverter::Utf16LE,
               units.first(units.size() - 1) + QChar(0xD800) + QStringLiteral("c"))},
        {"UTF-16LE: a lone second half at the start of a piece",
         Utf16(QStringConverter::Utf16LE, units + QChar(0xDC00) + QStringLiteral("c"))},
        {"UTF-16LE: an odd last byte", Utf16(QStringConverter::Utf16LE, units) + "x"},
        {"windows-1252 across pieces", mebibyte + "\xE9\x80" + mebibyte + "\x9F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CvDecodeTextToUtf8(c.Bytes), CvDecodeText(c.Bytes).toUtf8()) << c.Why;
}

TEST_F(TextFileTest, NulCharacterEndsTheText)
{
    EXPECT_EQ(CvLoadTextFile(WriteBytes(QByteArray("ab\0cd", 5))), QStringLiteral("ab"));
    // Here the NUL is a whole zero unit, the bytes 00 00 after "a"; the zero high byte of "a"
    // itself does not end the text.
    EXPECT_EQ(CvLoadTextFile(WriteBytes(QByteArray("\xFF\xFE"
                                                   "a\0\0\0b\0",
                                                   8))),
              QStringLiteral("a"));
    // Decoding for other readers keeps NUL characters.
    EXPECT_EQ(CvDecodeText(QByteArray("a\0b", 3)).size(), 3);
}

struct TSplitCase {
    QString Text;
    QStringList Lines;
};

TEST(TextFileSplit, BreaksAtCrLfLoneLfAndLoneCr)
{
    // CR LF is one break, so "a\r\nb" gives two lines. Empty text gives no line at all, but a
    // single break gives one empty line.
    const TSplitCase cases[] = {
        {QString(), {}},
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\nb\nc\rd"), {"a", "b", "c", "d"}},
        {QStringLiteral("a\r\n"), {"a"}}, // a break at the very end adds no line
        {QStringLiteral("a\n\n"), {"a", ""}},
        {QStringLiteral("\n"), {""}},
        {QStringLiteral("\r\r\n"), {"", ""}}, // lone CR, then CR LF
        {QStringLiteral("\n\r"), {"", ""}},   // LF CR is two breaks
        {QStringLiteral("  \n\t"), {"  ", "\t"}},
    };
    for (const TSplitCase& c : cases)
        EXPECT_EQ(CvSplitLines(c.Text), c.Lines) << c.Text.toStdString();
}

TEST_F(TextFileTest, LoadLinesKeepsBlankLinesWhole)
{
    const QString path = WriteBytes("\xEF\xBB\xBF"
                                    "a@x.org\r\n   \r\n\r\nB@X.ORG\nc\xC3\xA9@x.org\r");
    // The mark is dropped, spaces and letter case stay, and the final lone CR adds no sixth line.
    EXPECT_EQ(CvLoadTextLines(path),
              QStringList({"a@x.org", "   ", "", "B@X.ORG", QStringLiteral("cé@x.org")}));
}

TEST_F(TextFileTest, SaveWritesUtf8WithCrLfAfterEveryLine)
{
    const QString path = PathOf("out.elst");
    CvSaveTextLines(path, {QStringLiteral("a@x.org"), QString(), QStringLiteral("é €")});
    EXPECT_EQ(ReadBytes(path), QByteArray("a@x.org\r\n\r\n\xC3\xA9 \xE2\x82\xAC\r\n"));

    // An empty list leaves a file of zero bytes, and the earlier content is gone.
    CvSaveTextLines(path, {});
    EXPECT_EQ(ReadBytes(path), QByteArray());
}

TEST_F(TextFileTest, SavedLinesLoadBackUnchanged)
{
    const QStringList lines = {QStringLiteral("  lead"), QStringLiteral("trail "),
                               QStringLiteral("ÄÖÜ äöü €"), QStringLiteral("x")};
    const QString path = PathOf("round.elst");
    CvSaveTextLines(path, lines);
    EXPECT_EQ(CvLoadTextLines(path), lines);
}

// A first line that begins with U+FEFF (read from a file with two marks) would lose it to the
// reader's mark detection: the file then gets a mark of its own.
TEST_F(TextFileTest, ALeadingByteOrderMarkCharacterSurvivesSaving)
{
    const QStringList lines = {QStringLiteral("\uFEFFa@x.org"), QStringLiteral("\uFEFFb")};
    const QString path = PathOf("mark.elst");
    CvSaveTextLines(path, lines);
    // The first three bytes are the added mark, the next three the first line's own U+FEFF. The
    // second line needs no extra mark, since only the start of the file is searched for one.
    EXPECT_EQ(ReadBytes(path), QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                          "a@x.org\r\n\xEF\xBB\xBF"
                                          "b\r\n"));
    EXPECT_EQ(CvLoadTextLines(path), lines);
}

int ModeOf(const QString& APath)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(APath).constData(), &info), 0);
    return int(info.st_mode & 07777);
}

TEST_F(TextFileTest, SaveGivesNewFilesTheUsualModeAndKeepsAnOldFilesMode)
{
    // A new file usually gets 0666 less the umask, here 0644. The umask is fixed so the result
    // does not depend on who runs the test.
    const mode_t oldMask = ::umask(022);
    const QString path = PathOf("shared.txt");
    CvSaveTextLines(path, {"one"});
    EXPECT_EQ(ModeOf(path), 0644);
    ::chmod(QFile::encodeName(path).constData(), 0640);
    // A newly made file would get 0644 again, so 0640 shows that the old mode was carried over.
    CvSaveTextLines(path, {"two"});
    EXPECT_EQ(ModeOf(path), 0640);
    EXPECT_EQ(CvLoadTextLines(path), QStringList{"two"});
    ::umask(oldMask);
}

TEST_F(TextFileTest, FailuresRaiseFileErrorsNamingTheFile)
{
    const QString missing = PathOf("missing.elst");
    const auto error = CaptureError<ECvFileError>([&] { CvLoadTextFile(missing); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(
        error->Message().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)))
        << error->what();
    // A folder can be neither loaded nor saved over, and saving does not create missing parent
    // folders.
    EXPECT_THROW(CvLoadTextFile(FDir.path()), ECvFileError);
    EXPECT_THROW(CvSaveTextLines(PathOf("no/such/folder/x.elst"), {"a"}), ECvFileError);
    EXPECT_THROW(CvSaveTextLines(FDir.path(), {"a"}), ECvFileError);
}

} // namespace
