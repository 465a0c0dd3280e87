#include "message/CvIOHandlerStream.h"

#include "platform/CvIOHandler.h"

TCvIOHandlerStream::TCvIOHandlerStream(TCvIOHandler& AHandler) : FHandler(AHandler)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TCvIOHandlerStream::~TCvIOHandlerStream()
{
    Abandon();
}

void TCvIOHandlerStream::Finish()
{
    if (!FOwnsBuffer)
        return;
    FOwnsBuffer = false;
    FHandler.WriteBufferClose();
}

void TCvIOHandlerStream::Abandon() noexcept
{
    try {
        Finish();
    } catch (...) {
        FHandler.WriteBufferCancel();
    }
}

void TCvIOHandlerStream::RethrowHandlerError() const
{
    if (FError)
        std::rethrow_exception(FError);
}

qint64 TCvIOHandlerStream::readData(char*, qint64)
{
    return -1;
}

qint64 TCvIOHandlerStream::writeData(const char* AData, qint64 ASize)
{
    try {
        if (!FOwnsBuffer && !FHandler.WriteBufferingActive()) {
            FHandler.WriteBufferOpen(BufferThreshold);
            FOwnsBuffer = true;
        }
        FHandler.WriteBytes(AData, ASize);
        return ASize;
    } catch (...) {
        FError = std::current_exception();
        setErrorString(QStringLiteral("Connection error"));
        return -1;
    }
}
