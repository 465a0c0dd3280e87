#pragma once
// A write-only device that passes bytes straight to an I/O handler, for encoders that write to a
// QIODevice. On its first write it opens the handler's write buffering (threshold 8192 bytes)
// unless buffering is already active; Finish() closes the buffering it opened.
//
// An error the handler throws is kept and the write reports failure to the caller (exceptions
// must not travel through Qt's device code); RethrowHandlerError() raises it again.

#include <QIODevice>
#include <exception>

class TCvIOHandler;

class TCvIOHandlerStream final : public QIODevice {
public:
    static constexpr qsizetype BufferThreshold = 8192;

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
    bool FOwnsBuffer = false;
    std::exception_ptr FError;
};
