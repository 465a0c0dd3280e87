// How the message data reaches the connection: the end-of-data line leaves in the same write as
// the message's last bytes (written apart, the short "." line waits for the server's delayed
// acknowledgement, some 40 ms a message on Linux), a large message still goes out in pieces
// instead of being collected whole, and a message that fails halfway is never ended.

#include "coders/CvCoder.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"

#include "CvScriptedSMTPFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

// Keeps every write to the connection as one piece.
class TWriteRecorder : public TCvIOHandlerMemory {
public:
    std::vector<QByteArray> Writes;

protected:
    void WriteDirect(const char* AData, qsizetype ALength) override
    {
        Writes.emplace_back(AData, ALength);
        TCvIOHandlerMemory::WriteDirect(AData, ALength);
    }
};

class CvSMTPDataWritesTest : public ::testing::Test {
protected:
    CvSMTPDataWritesTest()
    {
        FClient.SetHost(QStringLiteral("mail.example.org"));
        FClient.SetIOHandler(&FPeer);
        FMsg.Recipients().SetEMailAddresses(QStringLiteral("a@example.org"));
        FMsg.From().SetAddress(QStringLiteral("sender@example.org"));
        FMsg.SetSubject(QStringLiteral("Hello"));
        FMsg.SetBody({QStringLiteral("first line"), QStringLiteral("last line")});
    }

    // Connects (announcing PIPELINING when asked) and sends FMsg; returns the writes from the
    // first line of the message on.
    std::vector<QByteArray> DataWrites(bool APipelined)
    {
        FClient.SetPipeLine(APipelined);
        FPeer.Close();
        FPeer.SetInput(QByteArray("220 mail.example.org ESMTP\r\n250-mail.example.org\r\n") +
                       (APipelined ? "250 PIPELINING\r\n" : "250 SIZE 10485760\r\n"));
        FClient.Connect();
        FPeer.SetInput("250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n");
        FPeer.Writes.clear();
        FClient.Send(FMsg);
        auto data = FPeer.Writes.begin();
        while (data != FPeer.Writes.end() && !data->endsWith("DATA\r\n"))
            ++data;
        EXPECT_NE(data, FPeer.Writes.end()) << "no DATA command written";
        return data == FPeer.Writes.end() ? std::vector<QByteArray>()
                                          : std::vector<QByteArray>(data + 1, FPeer.Writes.end());
    }

    TWriteRecorder FPeer;
    TCvTestSMTP FClient;
    TCvMessage FMsg;
};

TEST_F(CvSMTPDataWritesTest, EndOfDataLeavesWithTheMessagesLastBytes)
{
    for (const bool pipelined : {false, true}) {
        SCOPED_TRACE(pipelined ? "pipelined" : "stepwise");
        const std::vector<QByteArray> writes = DataWrites(pipelined);
        ASSERT_FALSE(writes.empty());
        EXPECT_TRUE(writes.back().endsWith("\r\n.\r\n"));
        EXPECT_TRUE(writes.back().contains("last line\r\n"));
        FClient.Disconnect(false);
    }
}

TEST_F(CvSMTPDataWritesTest, ALargeAttachmentStillGoesOutInPieces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(1024 * 1024, 'x')), 1024 * 1024);
    file.close();
    FMsg.MessageParts().AddPart<TCvAttachmentFile>(path);

    const std::vector<QByteArray> writes = DataWrites(false);
    ASSERT_GT(writes.size(), 10u);
    for (const QByteArray& write : writes)
        EXPECT_LT(write.size(), 64 * 1024); // never the whole message at once
    EXPECT_TRUE(writes.back().endsWith("\r\n.\r\n"));
    EXPECT_GT(writes.back().size(), 3);
}

// An attachment whose content opens and then fails to read after its first bytes.
class TFailingAttachment : public TCvAttachment {
public:
    QIODevice& OpenLoadStream() override
    {
        FDevice.Open();
        return FDevice;
    }
    void CloseLoadStream() noexcept override { FDevice.close(); }

private:
    class TDevice : public QIODevice {
    public:
        void Open()
        {
            if (!isOpen())
                open(QIODevice::ReadOnly);
            seek(0);
        }

    protected:
        qint64 readData(char* AData, qint64 AMaxSize) override
        {
            if (pos() >= 100000)
                return -1;
            const qint64 n = qMin<qint64>(AMaxSize, 100000 - pos());
            memset(AData, 'x', size_t(n));
            return n;
        }
        qint64 writeData(const char*, qint64) override { return -1; }
    };
    TDevice FDevice;
};

// Once DATA has begun, a message that cannot be completed ends with the connection closed:
// nothing more is written, so no command can become part of the message.
TEST_F(CvSMTPDataWritesTest, AFailureInsideTheDataClosesWithoutWritingMore)
{
    FMsg.MessageParts().AddPart<TFailingAttachment>();
    FPeer.Close();
    FPeer.SetInput("220 mail.example.org ESMTP\r\n250 mail.example.org\r\n");
    FClient.Connect();
    FPeer.SetInput("250 ok\r\n250 ok\r\n354 go\r\n221 bye\r\n");
    FPeer.Writes.clear();
    EXPECT_THROW(FClient.Send(FMsg), ECvEncoderStreamError);
    EXPECT_FALSE(FPeer.Opened());
    FClient.Disconnect();
    const QByteArray written = FPeer.TakeOutput();
    const QByteArray data = written.mid(written.indexOf("DATA\r\n") + 6);
    EXPECT_TRUE(data.contains("Content-Transfer-Encoding: base64")) << "the data had begun";
    EXPECT_FALSE(data.contains("\r\n.\r\n"));
    EXPECT_FALSE(data.contains("QUIT"));
    EXPECT_FALSE(data.contains("RSET"));
}

} // namespace
