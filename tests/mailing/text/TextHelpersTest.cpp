#include "mailing/text/TextHelpers.h"

#include "tests/platform/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

struct TBase64Case {
    const char* Why;
    QByteArray Bytes;
    QByteArray Text;
};

TEST(TextHelpers, Base64WithoutPadding)
{
    const TBase64Case cases[] = {
        {"zero bytes", "", ""},
        {"one byte, two characters", "a", "YQ"},
        {"two bytes, three characters", "ab", "YWI"},
        {"three bytes, four characters", "abc", "YWJj"},
        {"template body ab CR LF cd", "ab\r\ncd", "YWINCmNk"},
        {"bytes above 127 by unsigned value", "\x80\xFF\xFE", "gP/+"},
        {"NUL bytes", QByteArray(2, '\0'), "AAA"},
    };
    for (const TBase64Case& c : cases) {
        EXPECT_EQ(ByteStringToBase64(c.Bytes), c.Text) << c.Why;
        EXPECT_EQ(Base64ToByteString(c.Text), c.Bytes) << c.Why;
    }
}

TEST(TextHelpers, Base64AgreesWithTheStandardEncodingForAllByteValues)
{
    std::mt19937 random(7);
    for (int length = 0; length <= 300; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(random() & 0xFF);
        QByteArray standard = bytes.toBase64();
        while (standard.endsWith('='))
            standard.chop(1);
        const QByteArray ours = ByteStringToBase64(bytes);
        ASSERT_EQ(ours, standard) << length;
        ASSERT_EQ(ours.size(), (8 * length + 5) / 6) << length;
        ASSERT_EQ(Base64ToByteString(ours), bytes) << length;
    }
}

TEST(TextHelpers, Base64DecodingStopsAtTheFirstForeignCharacter)
{
    const TBase64Case cases[] = {
        {"padding ignored", "abc", "YWJj="},
        {"padded like unpadded", "ab", "YWI="},
        {"blank ends decoding, leftover bits dropped", "a", "YW Jj"},
        {"line break ends decoding", "abc", "YWJj\r\nYWJj"},
        {"foreign first character", "", "*YWJj"},
        {"URL-safe characters are foreign", "", "-_"},
        {"a lone character gives no byte", "", "Y"},
    };
    for (const TBase64Case& c : cases)
        EXPECT_EQ(Base64ToByteString(c.Text), c.Bytes) << c.Why;
}

TEST(TextHelpers, IntToStrPadded)
{
    const struct {
        int Width;
        qint64 Value;
        const char* Expected;
    } cases[] = {
        {0, -5, "-5"},
        {3, 7, "007"},
        {0, 0, "0"},
        {-2, 42, "42"},
        {1, 0, "0"},
        {2, 123, "123"},
        {3, -7, "-007"}, // the sign is not a digit
        {0, std::numeric_limits<qint64>::max(), "9223372036854775807"},
        {0, std::numeric_limits<qint64>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntToStrPadded(c.Width, c.Value), QString::fromLatin1(c.Expected))
            << c.Width << " " << c.Value;
}

TEST(TextHelpers, PosFromAndLastPos)
{
    const struct {
        const char* Find;
        QString Text;
        bool IgnoreCase;
        int Start;
        int Expected;
    } posFrom[] = {
        {"b", "abcb", false, 1, 2},
        {"b", "abcb", false, 0, 2}, // below 2: whole text
        {"b", "abcb", false, -9, 2},
        {"b", "abcb", false, 3, 4}, // position in the whole text
        {"b", "abcb", false, 4, 4},
        {"b", "abcb", false, 5, 0}, // past the end
        {"", "abc", false, 1, 0},   // an empty text is never found
        {"B", "abc", false, 1, 0},
        {"B", "abc", true, 1, 2},
        {"ä", QStringLiteral("xÄ"), true, 1, 2},
        {"é", QStringLiteral("É"), true, 1, 0}, // only A-Z and ÅÄÖÜ fold
    };
    for (const auto& c : posFrom)
        EXPECT_EQ(PosFrom(QString::fromUtf8(c.Find), c.Text, c.IgnoreCase, c.Start), c.Expected)
            << c.Find << " in " << c.Text.toStdString() << " from " << c.Start;

    EXPECT_EQ(LastPos("aa", "aaa", false), 2); // overlapping occurrences count
    EXPECT_EQ(LastPos(".", "archive.tar.gz", false), 12);
    EXPECT_EQ(LastPos("x", "abc", false), 0);
    EXPECT_EQ(LastPos("", "abc", false), 0);
    EXPECT_EQ(LastPos("A", "bAba", false), 2);
    EXPECT_EQ(LastPos("A", "bAba", true), 4);
    EXPECT_EQ(FoldCase(QStringLiteral("AZaz ÅÄÖÜ ÉÆ")), QStringLiteral("azaz åäöü ÉÆ"));
}

TEST(TextHelpers, PathHelpers)
{
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(AddTrailingBackslash("/opt/app"), "/opt/app/");
    EXPECT_EQ(AddTrailingBackslash("/opt/app/"), "/opt/app/");

    const struct {
        const char* Name;
        const char* Ext;
        const char* Expected;
    } cases[] = {
        {"archive.tar.gz", "", "archive.tar"},
        {"README", "", "README"},
        {"README", "txt", "README.txt"},
        {"README", ".txt", "README.txt"},
        {"my.mail.exe", "", "my.mail"},
        {"corvelle", "", "corvelle"},
        {"name.", "", "name"},
        {".hidden", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceFileExt(c.Name, c.Ext), QString::fromLatin1(c.Expected)) << c.Name;
}

class SpecialFolderPathTest : public ::testing::Test {
protected:
    QTemporaryDir FDir;
    TScopedEnvironment FData{"XDG_DATA_HOME", FDir.filePath("data").toLocal8Bit()};
    TScopedEnvironment FConfig{"XDG_CONFIG_HOME", FDir.filePath("config/").toLocal8Bit()};
};

TEST_F(SpecialFolderPathTest, CommonFolderWithTheExecutablesBaseName)
{
    const QString path =
        SpecialFolderPath(QStringLiteral("/usr/bin/my.mail.exe"), QString(), false, true);
    EXPECT_EQ(path, FDir.filePath("data/my.mail"));
    EXPECT_TRUE(QFileInfo(path).isDir()); // created with its missing parent
}

TEST_F(SpecialFolderPathTest, PerUserWithSubfolderAndNoTrailingSeparator)
{
    EXPECT_EQ(SpecialFolderPath(QString(), QString(), true, false), FDir.filePath("config"));
    const QString path = SpecialFolderPath("corvelle", "sub/inner", true, false);
    EXPECT_EQ(path, FDir.filePath("config/sub/inner/corvelle"));
    EXPECT_FALSE(QFileInfo::exists(path)); // not asked to create it
}

TEST(TextHelpers, FileVersionOfTheRunningExecutable)
{
    EXPECT_EQ(FileVersionText(QStringLiteral("/proc/self/exe")),
              QStringLiteral(CORVELLE_VERSION_TEXT));
    quint16 major = 0, minor = 0, release = 0, build = 0;
    ASSERT_TRUE(ReadFileVersion("/proc/self/exe", major, minor, release, build));
    EXPECT_EQ(QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build),
              QStringLiteral(CORVELLE_VERSION_TEXT));
}

TEST(TextHelpers, FileWithoutVersionGivesEmptyText)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("tool.sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    EXPECT_EQ(FileVersionText(script), QString());
    EXPECT_EQ(FileVersionText(dir.filePath("missing")), QString());
    quint16 major = 9, minor = 9, release = 9, build = 9;
    EXPECT_FALSE(ReadFileVersion(script, major, minor, release, build));
}

} // namespace
