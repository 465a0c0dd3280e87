/*
 * Measures a message by running the normal sending code against a handler that adds up lengths and
 * discards the bytes. Base64 attachments with a random-access stream skip the encoding, and their
 * computed size is added to the same counter.
 */
#include "message/CvMessageSize.h"

#include "message/CvAttachment.h"
#include "message/CvMessageClient.h"
#include "message/CvMessageEncoderMIME.h"
#include "platform/CvIOHandler.h"

namespace {

// A connection that only counts what it is given.
class TCountingHandler final : public TCvIOHandler {
public:
    TCountingHandler() { Open(); }
    qint64 Count() const { return FCount; }
    void Add(qint64 ACount) { FCount += ACount; }

protected:
    void WriteDirect(const char*, qsizetype ALength) override { FCount += ALength; }
    qsizetype ReadFromSource(char*, qsizetype, const TCvDeadline&) override { return 0; }

private:
    qint64 FCount = 0;
};

class TMessageMeter final : public TCvMessageClient {
public:
    // The counter is not reset, so each measurement needs a fresh meter.
    qint64 Measure(TCvMessage& AMsg)
    {
        SendMsg(AMsg);
        return FHandler.Count();
    }

protected:
    TCvIOHandler& MessageIOHandler() override { return FHandler; }
    bool DotStuffing() const override { return false; }

    void SendAttachmentData(TCvAttachment& APart, TCvMessageEncoder& AEncoder) override
    {
        if (dynamic_cast<TCvMessageEncoderMIME*>(&AEncoder)) {
            QIODevice& stream = APart.OpenLoadStream();
            // The size of a sequential device is only what is available now, so such a stream is
            // really encoded below.
            if (!stream.isSequential()) {
                // 100 bytes make lines of 57 and 43 bytes: 76 + 2 and 60 + 2 characters, 140 in
                // all.
                FHandler.Add(TCvMessageEncoderMIME::EncodedSize(stream.size()));
                return;
            }
        }
        TCvMessageClient::SendAttachmentData(APart, AEncoder);
    }

private:
    TCountingHandler FHandler;
};

} // namespace

qint64 CvMessageSize(TCvMessage& AMsg)
{
    return TMessageMeter().Measure(AMsg);
}
