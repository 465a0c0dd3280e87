// The do-not-send list: which lines list which addresses, the file read like the program's other
// data files (never waited on), and a save through a temporary file that keeps every line.

#include "mailing/session/DoNotSendList.h"

#include "tests/support/CvTestFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

class DoNotSendListTest : public ::testing::Test, protected TCvTestFolder {
protected:
};

TEST_F(DoNotSendListTest, LinesListTheirAddressesAndNotesMatchNobody)
{
    TDoNotSendList list;
    list.SetLines({"  Ann@Example.org ", "", "Bob Example <BOB@example.org>",
                   "# left the club in May", "carol@example.org, dave@example.org"});
    EXPECT_EQ(list.Lines(),
              QStringList({"Ann@Example.org", "Bob Example <BOB@example.org>",
                           "# left the club in May", "carol@example.org, dave@example.org"}))
        << "trimmed, empty lines dropped, a note kept as it is";
    // Rows: an entry of a recipient list, and whether a run leaves it out (letter case and the
    // display name do not count; one listed address of several is enough).
    const struct {
        const char* Entry;
        bool Held;
    } rows[] = {
        {"ann@example.org", true},       {"ANN@EXAMPLE.ORG", true},
        {"Ann <ann@example.org>", true}, {"bob@example.org", true},
        {"dave@example.org", true},      {"erin@example.org, carol@example.org", true},
        {"erin@example.org", false},     {"# left the club in May", false},
        {"ann@example.org.uk", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(list.Holds(row.Entry), row.Held) << row.Entry;
}

TEST_F(DoNotSendListTest, AddNeverRepeatsAnAddressAndImportCountsWhatWasNone)
{
    TDoNotSendList list;
    EXPECT_EQ(list.Add("Ann@Example.org"), 1);
    EXPECT_EQ(list.Add("ann@example.org"), 0) << "listed already, letter case ignored";
    EXPECT_EQ(list.Add("no address"), 0);
    EXPECT_EQ(list.Add("Bob <bob@example.org>"), 1);
    int noAddress = -1;
    EXPECT_EQ(
        list.AddLines({"carol@example.org", "", "BOB@example.org", "hello", "x@"}, &noAddress), 1);
    EXPECT_EQ(noAddress, 2);
    EXPECT_EQ(list.Lines(),
              QStringList({"Ann@Example.org", "bob@example.org", "carol@example.org"}))
        << "a typed bare address keeps its letters; a named entry gives its address";
    list.RemoveAt(1);
    EXPECT_FALSE(list.Holds("bob@example.org"));
    EXPECT_TRUE(list.Holds("carol@example.org"));
}

TEST_F(DoNotSendListTest, SaveAndLoadKeepEveryLineInUtf8)
{
    TDoNotSendList list;
    list.SetLines({"jörg@example.org", "a note"});
    const QString file = Path("corvelle/do-not-send.txt");
    list.Save(file);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("j\xc3\xb6rg@example.org\na note\n"));
    TDoNotSendList read;
    EXPECT_EQ(read.Load(file), QString());
    EXPECT_EQ(read.Lines(), list.Lines());
    EXPECT_EQ(read.Load(Path("missing.txt")), QString()) << "a missing file is an empty list";
    EXPECT_TRUE(read.Lines().isEmpty());
}

// Rows: what lies under the file's name; none is waited on, each says why and the list stays.
TEST_F(DoNotSendListTest, AFileThatIsNoRegularFileIsNotReadAndSaysWhy)
{
    const struct {
        const char* What;
        std::function<bool(const QByteArray&)> Make;
    } rows[] = {
        {"a FIFO without a writer", [](const QByteArray& A) { return ::mkfifo(A, 0600) == 0; }},
        {"a folder", [](const QByteArray& A) { return QDir().mkdir(QString::fromUtf8(A)); }},
    };
    int i = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        const QString file = Path(QStringLiteral("damaged%1.txt").arg(i++));
        ASSERT_TRUE(row.Make(QFile::encodeName(file)));
        TDoNotSendList list;
        list.SetLines({"ann@example.org"});
        EXPECT_EQ(list.Load(file),
                  QStringLiteral("The do-not-send list \"%1\" is not a regular file, so it was "
                                 "not read.")
                      .arg(file));
        EXPECT_TRUE(list.Holds("ann@example.org")) << "kept as it was";
    }
}

} // namespace
