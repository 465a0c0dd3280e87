/*
 * Forwards each write to the handler; the first opens a buffering scope, which Finish closes
 * explicitly and Abandon or the destructor merely drops.
 */
#include "message/CvIOHandlerStream.h"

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
    // If Close throws, the reset is skipped and the scope stays until Abandon or destruction.
    if (FBuffer)
        FBuffer->Close();
    FBuffer.reset();
}

void TCvIOHandlerStream::Abandon() noexcept
{
    FBuffer.reset();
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
        if (!FBuffer)
            FBuffer.emplace(FHandler, TCvIOHandler::WriteBufferThreshold,
                            TCvWriteBufferScope::KeepWritten);
        FHandler.WriteBytes(AData, ASize);
        return ASize;
    } catch (...) {
        // A later successful write does not clear this error.
        FError = std::current_exception();
        setErrorString(QStringLiteral("Connection error"));
        return -1;
    }
}
