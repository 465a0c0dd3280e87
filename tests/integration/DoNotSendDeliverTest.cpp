// corvelle-deliver and the do-not-send list, against aiosmtpd: the window's list in the data
// folder, or the file --do-not-send names; a list that cannot be read stops the tool before it
// connects, without waiting on it.

#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"

#include "tests/support/CvShellQuoted.h"
#include "tests/support/CvTestFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class DoNotSendDeliverTest : public ::testing::Test, protected TCvTestFolder {
protected:
    DoNotSendDeliverTest() : FServer(TDeliveryServerKind::Plain)
    {
        WriteFile("job.txt", "sender=news@club.example\nsubject=Monthly news\n");
        WriteFile("list.txt", "ann@example.org\nbob@example.org\nCarol <carol@example.org>\n"
                              "dave@example.org\nerin@example.org\n");
        QDir().mkpath(Path("data/corvelle"));
    }

    // The tool over list.txt with XDG_DATA_HOME in the test's folder, and AOptions.
    TCvCommandResult Run(const QByteArray& AOptions = {}) const
    {
        return CvRunCommand("XDG_DATA_HOME=" + CvShellQuoted(Path("data")) +
                            " " CORVELLE_DELIVER " --host localhost --port " +
                            QByteArray::number(FServer.Port()) + " --job " +
                            CvShellQuoted(Path("job.txt")) + " --recipients " +
                            CvShellQuoted(Path("list.txt")) + ' ' + AOptions);
    }

    TDeliveryTestServer FServer;
};

// Rows: where the list is; each holds carol in other letters.
TEST_F(DoNotSendDeliverTest, TheListedRecipientIsSkippedAndCounted)
{
    WriteFile("data/corvelle/do-not-send.txt", "CAROL@example.ORG\n");
    WriteFile("other.txt", "a note\ncarol@EXAMPLE.org\n");
    const struct {
        const char* Where;
        QByteArray Options;
    } rows[] = {
        {"the window's list in the data folder", ""},
        {"--do-not-send", "--do-not-send " + CvShellQuoted(Path("other.txt"))},
    };
    int stored = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        const TCvCommandResult result = Run(row.Options);
        EXPECT_EQ(result.ExitStatus, 0) << "left out on purpose is no failure\n"
                                        << result.Output.toStdString();
        const QStringList lines = result.Output.split(u'\n');
        EXPECT_EQ(lines.value(0), "1 recipient is on the do-not-send list and will be skipped.");
        EXPECT_EQ(lines.filter(" skipped. ").size(), 1);
        EXPECT_EQ(
            lines.filter("Carol <carol@example.org> skipped. On the do-not-send list.").size(), 1)
            << result.Output.toStdString();
        EXPECT_EQ(lines.filter(" ok.").size(), 4);
        stored += 4;
        EXPECT_EQ(FServer.StoredCount(), stored);
    }
    EXPECT_EQ(FServer.Record().filter("carol", Qt::CaseInsensitive), QStringList());
}

// Rows: what lies where the list should be. Nothing is sent, the reason is said once.
TEST_F(DoNotSendDeliverTest, AListThatCannotBeReadStopsTheToolBeforeItConnects)
{
    const QString fifo = Path("data/corvelle/do-not-send.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo), 0600), 0);
    QDir().mkdir(Path("folder.txt"));
    const struct {
        const char* What;
        QByteArray Options;
        QString Says;
    } rows[] = {
        {"a FIFO as the window's list", "",
         QStringLiteral("The do-not-send list \"%1\" is not a regular file, so it was not read.")
             .arg(fifo)},
        {"a folder named", "--do-not-send " + CvShellQuoted(Path("folder.txt")),
         QStringLiteral("The do-not-send list \"%1\" is not a regular file, so it was not read.")
             .arg(Path("folder.txt"))},
        {"a missing file named", "--do-not-send " + CvShellQuoted(Path("none.txt")),
         QStringLiteral("The do-not-send list \"%1\" is missing.").arg(Path("none.txt"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        const TCvCommandResult result = Run(row.Options);
        EXPECT_EQ(result.ExitStatus, 1);
        EXPECT_EQ(result.Output.count(row.Says), 1) << result.Output.toStdString();
    }
    EXPECT_EQ(FServer.Record(), QStringList()) << "no connection was made";
}

} // namespace
