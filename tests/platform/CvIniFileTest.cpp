#include "platform/CvIniFile.h"
#include "tests/support/CvErrorCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString Path() const { return FDir.filePath(QStringLiteral("settings.ini")); }

    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs
    // on. Truncate keeps the tail of a longer earlier case out of a shorter one, and the file is
    // closed on return, before a reader opens it.
    void WriteFile(const QByteArray& ABytes)
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ABytes);
    }

    // The file is opened without text translation, so line ends are compared exactly as saved.
    // EXPECT is used because a fatal assertion cannot stand in a function that returns a value.
    QByteArray ReadFile() const
    {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Writes AValue, saves, and reads it back through a fresh object.
    QString RoundTrip(const QString& AValue)
    {
        TCvIniFile writer(Path());
        writer.WriteString(QStringLiteral("eMail"), QStringLiteral("value"), AValue);
        // This second key shows that the value stayed on its own line: a value that broke the
        // layout could damage or hide what follows it.
        writer.WriteString(QStringLiteral("eMail"), QStringLiteral("after"), QStringLiteral("x"));
        writer.UpdateFile();
        TCvIniFile reader(Path());
        EXPECT_EQ(reader.ReadString("email", "after", "?"), "x") << AValue.toStdString();
        // The fallback "<missing>" tells a lost key from a value that is truly empty.
        return reader.ReadString("eMail", "value", "<missing>");
    }

    // Removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir FDir;
};

struct TReadCase {
    const char* Why;
    QByteArray File;
    const char* Section;
    const char* Key;
    // "<default>", the fallback handed to ReadString, stands for "not found"; an empty text means
    // that the key exists with an empty value.
    QString Expected;
};

TEST_F(IniFileTest, ReadingRules)
{
    const QString longValue(5000, u'x');
    // Outer blanks go first and enclosing quotes after them, so the blanks inside "  padded "
    // survive. Quotes are dropped only as a pair around the whole value. Bytes that are not valid
    // UTF-8, such as E9 FC, are read as windows-1252, whereas C3 A9 is one UTF-8 character.
    const TReadCase cases[] = {
        {"names ignore case", "[eMail]\r\nSender=a@x.org\r\n", "EMAIL", "sender", "a@x.org"},
        {"blanks around name and value dropped", "[s]\n \t key \t=  spaced value \t\n", "s", "key",
         "spaced value"},
        {"blanks around header", "  [ s ]  \nk=v\n", "s", "k", "v"},
        {"enclosing quotes dropped", "[s]\nk=  \"  padded \"  \n", "s", "k", "  padded "},
        {"a lone quote stays", "[s]\nk=\"\n", "s", "k", "\""},
        {"quotes that do not enclose stay", "[s]\nk=\"a\" b\n", "s", "k", "\"a\" b"},
        {"value holds '='", "[s]\nk=a=b\n", "s", "k", "a=b"},
        {"empty value", "[s]\nk=\n", "s", "k", ""},
        {"first of two keys counts", "[s]\nk=1\nK=2\n", "s", "k", "1"},
        {"first of two sections counts", "[s]\nk=1\n[S]\nk=2\n", "s", "k", "1"},
        {"missing key", "[s]\nk=1\n", "s", "other", "<default>"},
        {"missing section", "[s]\nk=1\n", "t", "k", "<default>"},
        {"key of another section", "[s]\nk=1\n[t]\nj=2\n", "s", "j", "<default>"},
        {"lines without '=' ignored", "[s]\n; a comment\njunk\nk=v\n", "s", "k", "v"},
        {"UTF-8 with mark", "\xEF\xBB\xBF[s]\nk=\xC3\xA9\n", "s", "k", QStringLiteral("é")},
        {"windows-1252 (E9 FC)", "[s]\nk=\xE9\xFC\n", "s", "k", QStringLiteral("éü")},
        {"lone CR ends a line", "[s]\rk=v\rj=w", "s", "k", "v"},
        {"no 2047-character limit", "[s]\nk=" + longValue.toLatin1() + "\n", "s", "k", longValue},
    };
    for (const TReadCase& c : cases) {
        WriteFile(c.File);
        // The object is built anew for each case, after the file has been rewritten.
        const TCvIniFile ini(Path());
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), c.Expected) << c.Why;
    }
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty)
{
    const TCvIniFile ini(FDir.filePath("none.ini"));
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("s", "k", 30), 30);
    EXPECT_TRUE(ini.ReadBool("s", "k", true));
    EXPECT_EQ(ini.FileName(), FDir.filePath("none.ini"));
}

// Only a regular file is read: whatever else stands under the name is neither waited on nor
// read, reads as empty, and is named in ReadProblem; the save replaces it with a file.
TEST_F(IniFileTest, OnlyARegularFileOfAtMost256MiBIsRead)
{
    const QByteArray path = QFile::encodeName(Path());
    const QByteArray elsewhere = QFile::encodeName(FDir.filePath("elsewhere.ini"));
    const struct {
        const char* Why;
        // Runs only when the loop reaches the case, because the cases all create their entry under
        // the same path.
        std::function<void()> Make;
        const char* Problem; // empty: read
    } cases[] = {
        {"a FIFO (no writer: opening it would wait)", [&] { ::mkfifo(path, 0600); },
         "is not a regular file"},
        {"a link to /dev/zero (endless)", [&] { ::symlink("/dev/zero", path); },
         "is not a regular file"},
        {"a folder", [&] { ::mkdir(path, 0700); }, "is not a regular file"},
        {"a sparse file of 256 MiB and one byte",
         [&] {
             // Starts with a valid key, so reading "default" shows that the size alone keeps the
             // file out. The truncate then extends the file without writing data, which needs
             // hardly any disk space.
             WriteFile("[s]\nk=v\n");
             ::truncate(path, TCvIniFile::MaxFileSize + 1);
         },
         "is larger than 256 MiB"},
        {"a link to a regular file",
         [&] {
             // A link as such is no obstacle: it is followed, and the kind of its target decides.
             QFile file(QFile::decodeName(elsewhere));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[s]\nk=v\n");
             file.close();
             ::symlink(elsewhere, path);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // Clears the entry of the previous case, whether folder, file, FIFO or link; mkfifo, mkdir
        // and symlink fail when the name is already taken.
        QDir(Path()).removeRecursively();
        QFile::remove(Path());
        c.Make();
        TCvIniFile ini(Path());
        const bool read = *c.Problem == 0;
        EXPECT_EQ(ini.ReadString("s", "k", "default"), read ? "v" : "default");
        EXPECT_EQ(ini.ReadProblem().isEmpty(), read) << ini.ReadProblem().toStdString();
        // For the readable cases this holds trivially, since every text contains the empty one;
        // the isEmpty check above is what covers them.
        EXPECT_TRUE(ini.ReadProblem().contains(QLatin1String(c.Problem)));
        if (!read) {
            EXPECT_TRUE(ini.ReadProblem().contains(Path()));
            if (QFileInfo(Path()).isDir())
                continue; // a folder cannot be replaced by a rename
            ini.WriteString("s", "k", "written");
            ini.UpdateFile();
            // isFile follows links, so the second check is needed to show that the save replaced
            // the link itself and did not write through it.
            EXPECT_TRUE(QFileInfo(Path()).isFile() && !QFileInfo(Path()).isSymLink());
            // Nothing of the entry that was refused is carried over into the saved file.
            EXPECT_EQ(ReadFile(), "[s]\nk=written\n");
        }
    }
    // A file that does not exist reads as empty too, but is not reported as a problem.
    EXPECT_TRUE(TCvIniFile(FDir.filePath("missing.ini")).ReadProblem().isEmpty());
}

struct TIntegerCase {
    const char* Text;
    int Expected; // with default 99
};

// Decimal numbers must fit a signed 32-bit int: 2147483647 is read, 2147483648 gives the default.
// Hexadecimal may use all 32 bits and is taken as a bit pattern, so 0xFFFFFFFF is -1, while
// 0x100000000 needs a 33rd bit and gives the default. Trailing text refuses the whole value, so
// "12abc" is not read as 12.
TEST_F(IniFileTest, IntegersAndBooleans)
{
    const TIntegerCase integers[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {"0x1F", 31},
        {"0XfF", 255},
        {" 42 ", 42},
        {"\"42\"", 42},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 99},
        {"0x100000000", 99},
        {"abc", 99},
        {"12abc", 99},
        {"", 99},
        {"0x", 99},
        {"-", 99},
        {"1 2", 99},
        {"\xD9\xA3", 99}, // an Arabic-Indic digit is no number here
    };
    // All cases go into one file under the keys k0, k1 and so on, and are read back by the same
    // index.
    QByteArray file = "[s]\n";
    for (size_t i = 0; i < std::size(integers); ++i)
        file += "k" + QByteArray::number(qulonglong(i)) + "=" + integers[i].Text + "\n";
    WriteFile(file);
    const TCvIniFile ini(Path());
    for (size_t i = 0; i < std::size(integers); ++i)
        EXPECT_EQ(ini.ReadInteger("s", "k" + QString::number(i), 99), integers[i].Expected)
            << integers[i].Text;

    // Any number other than zero is true, -3 included. "yes" is no number and yields the default,
    // which is why it is asked for with both defaults.
    WriteFile("[settings]\nt=1\nf=0\nbig=-3\nhex=0x0\nword=yes\n");
    const TCvIniFile flags(Path());
    EXPECT_TRUE(flags.ReadBool("settings", "t", false));
    EXPECT_FALSE(flags.ReadBool("settings", "f", true));
    EXPECT_TRUE(flags.ReadBool("settings", "big", false));
    EXPECT_FALSE(flags.ReadBool("settings", "hex", true));
    EXPECT_TRUE(flags.ReadBool("settings", "word", true));
    EXPECT_FALSE(flags.ReadBool("settings", "word", false));
}

TEST_F(IniFileTest, WrittenIntegersAndBooleansReadBack)
{
    TCvIniFile ini(Path());
    ini.WriteInteger("eMail", "sendIntervalSec", -600);
    ini.WriteBool("settings", "use_mapi", true);
    ini.WriteBool("settings", "use_smtp", false);
    ini.UpdateFile();
    // Sections are set apart by one blank line, and booleans are saved as 1 and 0.
    EXPECT_EQ(ReadFile(), "[eMail]\nsendIntervalSec=-600\n\n[settings]\nuse_mapi=1\nuse_smtp=0\n");
}

TEST_F(IniFileTest, EveryTypedValueSurvivesARestart)
{
    // Written bare, many of these would not survive the reading rules, which drop outer blanks and
    // enclosing quotes; the writer has to protect them. QString() must come back as empty, not as
    // missing.
    const QString values[] = {
        QString(),
        QStringLiteral(" leading blank"),
        QStringLiteral("trailing blank "),
        QStringLiteral("\ttab\t"),
        QStringLiteral(" "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("\"\""),
        QStringLiteral("\""),
        QStringLiteral("\" both ends and blanks \" "),
        QStringLiteral("a\"b"),
        QStringLiteral("x=y=z"),
        QStringLiteral("[not a section]"),
        QStringLiteral("; not a comment"),
        QStringLiteral("ÄÖÜ äöü € 漢字 😀"),
        QStringLiteral("\uFEFF[A]"), // a byte-order mark character is text inside the file
        QStringLiteral("\uFEFF\uFEFFtwo"),
        QString(100000, u'w'),
    };
    // The turns share one file, so from the second on a value also replaces the one before it.
    for (const QString& value : values)
        EXPECT_EQ(RoundTrip(value), value) << value.left(40).toStdString();
}

TEST_F(IniFileTest, LineBreaksInAValueBecomeBlanksAndKeepTheFileWhole)
{
    // CR and LF each become one blank, so the CR LF after "a" leaves two.
    EXPECT_EQ(RoundTrip(QStringLiteral("a\r\nb\nc\r")), QStringLiteral("a  b c "));
    // Left as they are, these line breaks would end the value early and start a real section
    // [other]; the lookup below shows that none came into being.
    EXPECT_EQ(RoundTrip(QStringLiteral("\n[other]\nk=v")), QStringLiteral(" [other] k=v"));
    const TCvIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("other", "k", "absent"), "absent");
}

TEST_F(IniFileTest, WritesKeepOtherLinesInPlace)
{
    WriteFile("; written by hand\r\n"
              "[f_main]\r\n"
              "left=10\r\n"
              "unknown = kept as is \r\n"
              "\r\n"
              "[eMail]\r\n"
              "SENDER=old\r\n"
              "recipient4=stale\r\n"
              "\r\n"
              "# trailing comment\r\n");
    TCvIniFile ini(Path());
    // The key is found without regard to case and its line is rewritten with the file's own
    // spelling: "left=20", not "Left=20".
    ini.WriteInteger("F_MAIN", "Left", 20);
    // A new key goes after the last line of its section that is not blank, so the blank line
    // before [eMail] stays where it was.
    ini.WriteInteger("f_main", "top", 5);
    ini.WriteString("eMail", "sender", "new");
    ini.WriteString("settings", "smtp_host", "mail.example.org");
    ini.UpdateFile();
    // Line ends become LF throughout, but untouched lines keep their text, even the blanks around
    // '=' and at the end. The new section is added at the end after a blank line.
    EXPECT_EQ(ReadFile(), "; written by hand\n"
                          "[f_main]\n"
                          "left=20\n"
                          "unknown = kept as is \n"
                          "top=5\n"
                          "\n"
                          "[eMail]\n"
                          "SENDER=new\n"
                          "recipient4=stale\n"
                          "\n"
                          "# trailing comment\n"
                          "\n"
                          "[settings]\n"
                          "smtp_host=mail.example.org\n");
}

// A file with two byte-order marks: the second is text, so its first line is no section header.
// Saved without a mark of its own, the next reading would take that character for a mark and
// find a section there, in front of the one written.
TEST_F(IniFileTest, ALeadingByteOrderMarkCharacterKeepsTheFileAsItWas)
{
    WriteFile("\xEF\xBB\xBF\xEF\xBB\xBF[eMail]\nsender=hand\n");
    TCvIniFile ini(Path());
    // The first line starts with the mark character instead of '[', so the key below it belongs to
    // no section.
    EXPECT_EQ(ini.ReadString("eMail", "sender", "absent"), "absent");
    ini.WriteString("eMail", "sender", "written");
    ini.UpdateFile();
    EXPECT_TRUE(ReadFile().startsWith("\xEF\xBB\xBF\xEF\xBB\xBF[eMail]\n"));
    // Had one mark been lost in saving, the old [eMail] would now be a header, and "hand" would
    // win because the first of two sections counts.
    EXPECT_EQ(TCvIniFile(Path()).ReadString("eMail", "sender", "absent"), "written");
}

TEST_F(IniFileTest, KeyCountCountsDistinctKeysOfASection)
{
    WriteFile("[a]\nk=1\nK=2\nx=3\n; comment\n[b]\n");
    TCvIniFile ini(Path());
    // k and K are one key, so with x the section has two; the comment line does not count.
    EXPECT_EQ(ini.KeyCount("A"), 2);
    EXPECT_EQ(ini.KeyCount("b"), 0);
    EXPECT_EQ(ini.KeyCount("missing"), 0);
    ini.WriteString("b", "new", "v");
    EXPECT_EQ(ini.KeyCount("b"), 1);
}

TEST_F(IniFileTest, WrittenValuesReadBackBeforeSaving)
{
    TCvIniFile ini(Path());
    // The outer blanks are kept in the unsaved state as well, so reading before and after a save
    // agrees.
    ini.WriteString("s", "k", "  v  ");
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "  v  ");
    ini.WriteString("s", "K", "w");
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "w");
}

TEST_F(IniFileTest, SavedFileIsPrivateAndNoTemporaryFileRemains)
{
    WriteFile("[s]\nk=1\n");
    ::chmod(QFile::encodeName(Path()).constData(), 0644);
    // With the mask cleared, the mode checked below comes from the saving code and not from the
    // environment. The mask belongs to the whole process, so it is put back before any assertion
    // can leave the test.
    const mode_t oldMask = ::umask(0);
    TCvIniFile ini(Path());
    ini.WriteString("settings", "smtp_pass", "prot1:AAAA");
    ini.UpdateFile();
    ::umask(oldMask);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &info), 0);
    // The mask 0777 strips the file type bits. The file stood at 0644 before, so the save does not
    // take over the old mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Hidden is listed too, so that a leftover temporary file with a leading dot would show up.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
}

// A save killed before its rename leaves ".settings.ini.XXXXXX" behind; the next save removes
// such files from before this process started, and nothing else.
TEST_F(IniFileTest, ASaveRemovesStaleTemporaryFilesOfItsOwnNamingOnly)
{
    struct TCase {
        const char* Name;
        bool Old; // last written before this process started
        bool Removed;
    };
    const TCase Cases[] = {
        {".settings.ini.Ab3xYz", true, true},     // UpdateFile's own naming (mkostemp)
        {".settings.ini.Ab3xYz", false, false},   // a save of another process under way
        {".settings.ini.Ab3xY", true, false},     // five characters: not mkostemp's
        {".settings.ini.Ab3x-z", true, false},    // not mkostemp's alphabet
        {".other.ini.Ab3xYz", true, false},       // another settings file's
        {"settings.ini.Ab3xYz", true, false},     // not hidden: not ours
        {".settings.ini.Ab3xYz.bak", true, false} // longer
    };
    for (const TCase& Case : Cases) {
        const QString Temporary = FDir.filePath(QLatin1String(Case.Name));
        QFile file(Temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        if (Case.Old) {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                         QFileDevice::FileModificationTime));
        }
        file.close();
        TCvIniFile ini(Path());
        ini.WriteString("s", "k", "v");
        ini.UpdateFile();
        EXPECT_EQ(QFile::exists(Temporary), !Case.Removed) << Case.Name << " old " << Case.Old;
        QFile::remove(Temporary);
    }
}

TEST_F(IniFileTest, FailedSaveThrowsReadableErrorAndLeavesNoTrace)
{
    // The parent folder does not exist; nothing fails until UpdateFile tries to save.
    TCvIniFile inMissingFolder(FDir.filePath("no/such/settings.ini"));
    inMissingFolder.WriteString("s", "k", "v");
    const auto error = CaptureError<ECvIniFileError>([&] { inMissingFolder.UpdateFile(); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->Message().contains(FDir.filePath("no/such/settings.ini"))) << error->what();

    // The rename fails onto a folder that is not empty.
    ASSERT_TRUE(QDir(FDir.path()).mkpath("taken/inside"));
    TCvIniFile onFolder(FDir.filePath("taken"));
    onFolder.WriteString("s", "k", "v");
    EXPECT_THROW(onFolder.UpdateFile(), ECvIniFileError);
    // Covers both failures: the missing folder "no" was not created, and no temporary file was
    // left beside "taken".
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"taken"});
}

TEST_F(IniFileTest, NamesTheFormatCannotHoldAreRefused)
{
    TCvIniFile ini(Path());
    // These names would not read back as written: '=' ends a key, a leading '[' looks like a
    // header, outer blanks are dropped and a line break splits the line. WriteString refuses them
    // at once, before any save.
    for (const char* key : {"", "a=b", "[k", " k", "k ", "a\nb"})
        EXPECT_THROW(ini.WriteString("s", key, "v"), ECvIniFileError) << key;
    for (const char* section : {"", "a]b", " s", "a\rb"})
        EXPECT_THROW(ini.WriteString(section, "k", "v"), ECvIniFileError) << section;
}

TEST_F(IniFileTest, HundredThousandKeysWriteAndReadBack)
{
    // Large enough to expose a slow lookup: scanning the section for each new key would take about
    // 100000 * 100000 / 2, or 5 billion, comparisons.
    constexpr int KCount = 100000;
    {
        TCvIniFile ini(Path());
        ini.WriteInteger("eMail", "recipientCount", KCount);
        for (int i = 0; i < KCount; ++i)
            ini.WriteString("eMail", "recipient" + QString::number(i),
                            QStringLiteral("user%1@example.org").arg(i));
        ini.UpdateFile();
    }
    TCvIniFile ini(Path());
    ASSERT_EQ(ini.ReadInteger("eMail", "recipientCount", 0), KCount);
    // ASSERT stops at the first mismatch instead of reporting up to 100000 of them. The names are
    // asked for in capitals, so the lookup ignores case at this size too.
    for (int i = 0; i < KCount; ++i)
        ASSERT_EQ(ini.ReadString("EMAIL", "RECIPIENT" + QString::number(i), QString()),
                  QStringLiteral("user%1@example.org").arg(i));
    // Rewriting every key in place keeps their count and order.
    for (int i = 0; i < KCount; ++i)
        ini.WriteString("eMail", "recipient" + QString::number(i), QString::number(i));
    ini.UpdateFile();
    const QByteArray text = ReadFile();
    // The header, the recipientCount line and 100000 recipients make 100002 line ends; a key added
    // twice would raise the count.
    EXPECT_EQ(text.count('\n'), KCount + 2);
    // The last key is still at the end with its new value, so rewriting did not move it.
    EXPECT_TRUE(text.endsWith("\nrecipient99999=99999\n"));
}

} // namespace
