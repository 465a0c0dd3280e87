#pragma once
// A write-only device that passes bytes straight to an I/O handler, for encoders that write to a
// QIODevice. On its first write it opens the handler's write buffering (TCvWriteBufferScope)
// unless buffering is already active; Finish() closes the buffering it opened. A stream
// destroyed or abandoned before Finish() sends what it can of that buffering and ends it.
//
// An error the handler throws is kept and the write reports failure to the caller (exceptions
// must not travel through Qt's device code); RethrowHandlerError() raises it again.

#include "platform/CvIOHandler.h"

#include <QIODevice>
#include <exception>
#include <optional>

class TCvIOHandlerStream final : public QIODevice {
public:
    explicit TCvIOHandlerStream(TCvIOHandler& AHandler);
    ~TCvIOHandlerStream() override;

    // Sends what the buffering it opened holds and ends it; throws the handler's errors.
    void Finish();
    // Like Finish, after a failure: never throws.
    void Abandon() noexcept;
    // Raises the error the handler threw during a write, if any.
    void RethrowHandlerError() const;

protected:
    qint64 readData(char* AData, qint64 AMaxSize) override;
    qint64 writeData(const char* AData, qint64 ASize) override;

private:
    TCvIOHandler& FHandler;
    std::optional<TCvWriteBufferScope> FBuffer;
    std::exception_ptr FError;
};
