#include "mailing/job/MessageFile.h"

#include "mailing/job/JobMessage.h"
#include "message/CvMessage.h"
#include "message/CvMessageClient.h"
#include "platform/CvIOHandlerDevice.h"
#include "platform/CvTextFile.h"

#include <QBuffer>
#include <QSaveFile>

namespace {

class TMessageFileWriter : public TCvMessageClient {
public:
    explicit TMessageFileWriter(QIODevice& AFile) : FHandler(AFile) {}

    void Write(TCvMessage& AMsg)
    {
        FHandler.WriteBufferOpen(WriteThreshold);
        SendMsg(AMsg);
        FHandler.WriteBufferClose();
    }

protected:
    TCvIOHandler& MessageIOHandler() override { return FHandler; }
    bool DotStuffing() const override { return false; }

private:
    static constexpr qsizetype WriteThreshold = 65536;
    TCvIOHandlerDevice FHandler;
};

[[noreturn]] void Fail(const QSaveFile& AFile)
{
    throw ECvFileError(
        QStringLiteral("Cannot write file \"%1\". %2").arg(AFile.fileName(), AFile.errorString()));
}

// The one path from a job to the written message: filled as the SMTP route fills it, written
// by the message writer into ADevice (opened for writing).
void WriteMessage(QIODevice& ADevice, const TMailJob& AMail, const QStringList& ABody)
{
    TCvMessage message;
    CvFillMessage(AMail, ABody, message);
    TMessageFileWriter(ADevice).Write(message);
}

} // namespace

void CvSaveMessageFile(const QString& AFileName, const TMailJob& AMail, const QStringList& ABody)
{
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        Fail(file);
    WriteMessage(file, AMail, ABody);
    if (!file.commit())
        Fail(file);
}

QByteArray CvMessageBytes(const TMailJob& AMail, const QStringList& ABody)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteMessage(buffer, AMail, ABody);
    buffer.close();
    return bytes;
}
