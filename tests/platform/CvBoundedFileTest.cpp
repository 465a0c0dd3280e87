// Reading a file whose file system stops answering. A FIFO stands in for a hard network mount
// whose server went away: opened without a writer, open() blocks; with a writer that writes
// nothing, read() blocks.

#include "platform/CvBoundedFile.h"
#include "platform/CvCancellation.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class CvBoundedFileTest : public ::testing::Test {
protected:
    CvBoundedFileTest() { TCvBoundedFile::SetAnswerBound(std::chrono::milliseconds(200)); }
    ~CvBoundedFileTest() override
    {
        TCvBoundedFile::SetAnswerBound(std::chrono::milliseconds(60000));
        // A writer lets the helpers left behind in open() or read() go.
        const int writer = ::open(FFifo.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        if (FKeptOpen >= 0)
            ::close(FKeptOpen);
    }

    QByteArray MakeFifo()
    {
        FFifo = QFile::encodeName(FDir.filePath(QStringLiteral("share.pdf")));
        EXPECT_EQ(::mkfifo(FFifo.constData(), 0600), 0);
        return FFifo;
    }
    // Opens the FIFO for writing too, so that an open for reading returns and a read blocks.
    void KeepWriterOpen() { FKeptOpen = ::open(FFifo.constData(), O_RDWR); }
    QString Path() const { return QFile::decodeName(FFifo); }
    QString NoAnswer() const
    {
        return QStringLiteral("Attachment cannot be read: ") + Path() +
               QStringLiteral(" (no answer from the file system)");
    }

    QTemporaryDir FDir;
    QByteArray FFifo;
    int FKeptOpen = -1;
};

} // namespace

TEST_F(CvBoundedFileTest, AnOpenWithoutAnswerFailsWithinTheBound)
{
    MakeFifo();
    TCvBoundedFile file(Path());
    try {
        file.OpenForReading();
        FAIL() << "opened";
    } catch (const ECvFileNoAnswer& E) {
        EXPECT_EQ(E.Message(), NoAnswer());
    }
    EXPECT_FALSE(file.isOpen());
}

TEST_F(CvBoundedFileTest, AReadWithoutAnswerFailsWithinTheBoundAndSaysWhy)
{
    MakeFifo();
    KeepWriterOpen();
    TCvBoundedFile file(Path());
    file.OpenForReading();
    char buffer[16];
    EXPECT_EQ(file.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(file.FailureText(), NoAnswer());
    try {
        CvRethrowBoundedFailure(file);
        FAIL() << "not raised";
    } catch (const ECvFileNoAnswer& E) {
        EXPECT_EQ(E.Message(), NoAnswer());
    }
}

TEST_F(CvBoundedFileTest, ACancellationEndsTheWaitAtOnce)
{
    TCvBoundedFile::SetAnswerBound(std::chrono::milliseconds(60000));
    MakeFifo();
    TCvCancellation cancellation;
    std::thread canceller([&cancellation] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancellation.Cancel();
    });
    const TCvCancellationScope scope(cancellation);
    TCvBoundedFile file(Path());
    EXPECT_THROW(file.OpenForReading(), ECvCancelled);
    canceller.join();
}

TEST_F(CvBoundedFileTest, AReadBegunAfterACancellationEndsAtOnceThoughTheFileAnswers)
{
    const QString path = FDir.filePath(QStringLiteral("large.bin"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(1 << 20, 'x'));
    }
    TCvCancellation cancellation;
    const TCvCancellationScope scope(cancellation);
    TCvBoundedFile file(path);
    file.OpenForReading();
    char buffer[65536];
    EXPECT_EQ(file.read(buffer, sizeof buffer), qint64(sizeof buffer));
    cancellation.Cancel();
    EXPECT_EQ(file.read(buffer, sizeof buffer), -1) << "not read on to the end";
    EXPECT_TRUE(file.FailedByCancellation());
    EXPECT_EQ(file.FailureText(), QStringLiteral("Aborted."));
}

TEST_F(CvBoundedFileTest, ARegularFileReadsAsAQFileDoes)
{
    const QString path = FDir.filePath(QStringLiteral("plain.txt"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(100000, 'x') + "end");
    }
    TCvBoundedFile file(path);
    file.OpenForReading();
    EXPECT_EQ(file.size(), 100003);
    const QByteArray all = file.readAll();
    EXPECT_EQ(all.size(), 100003);
    EXPECT_TRUE(all.endsWith("end"));
    ASSERT_TRUE(file.seek(99999));
    EXPECT_EQ(file.readAll(), QByteArray("xend"));

    TCvBoundedFile missing(FDir.filePath(QStringLiteral("gone.txt")));
    try {
        missing.OpenForReading();
        FAIL() << "opened";
    } catch (const ECvException& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("No such file or directory")))
            << E.Message().toStdString();
    }
}

// What a look says, as stat(2) and access(2) see each kind of path (links followed). Looks that
// get no answer are shown with a file system that stops answering (BlockingShareTest).
TEST_F(CvBoundedFileTest, ALookSaysWhatIsThere)
{
    const QString plain = FDir.filePath(QStringLiteral("plain.txt"));
    {
        QFile out(plain);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    MakeFifo();
    ASSERT_EQ(::symlink("plain.txt", QFile::encodeName(FDir.filePath("link.txt")).constData()), 0);
    ASSERT_EQ(::symlink("gone.txt", QFile::encodeName(FDir.filePath("dangling.txt")).constData()),
              0);
    struct TRow {
        QString Path;
        TCvFileKind Kind;
        bool Readable;
    };
    const TRow rows[] = {
        {plain, TCvFileKind::Regular, true},
        {FDir.filePath(QStringLiteral("link.txt")), TCvFileKind::Regular, true},
        {FDir.path(), TCvFileKind::Other, true},
        {Path(), TCvFileKind::Other, true}, // a FIFO: looked at, never opened
        {FDir.filePath(QStringLiteral("gone.txt")), TCvFileKind::Missing, false},
        {FDir.filePath(QStringLiteral("dangling.txt")), TCvFileKind::Missing, false},
        {plain + QStringLiteral("/below"), TCvFileKind::Missing, false}, // ENOTDIR
    };
    QStringList paths;
    for (const TRow& row : rows)
        paths << row.Path;
    const std::vector<TCvFileLook> looks = CvLookAtFiles(paths, std::chrono::milliseconds(60000));
    ASSERT_EQ(looks.size(), std::size(rows));
    for (size_t i = 0; i < looks.size(); ++i) {
        SCOPED_TRACE(rows[i].Path.toStdString());
        EXPECT_EQ(looks[i].Kind, rows[i].Kind);
        EXPECT_EQ(looks[i].Readable, rows[i].Readable);
        EXPECT_EQ(CvLookAtFile(rows[i].Path).Kind, rows[i].Kind);
    }
}
