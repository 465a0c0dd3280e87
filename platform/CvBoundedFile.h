#pragma once
// Reading a file whose file system may stop answering (a hard network mount whose server went
// away): the open and every read run on a helper thread of the file's own, and the calling
// thread waits for each at most an answer bound (60 s unless set otherwise). A call that gets
// no answer within it fails with "Attachment cannot be read: <path> (no answer from the file
// system)", and the helper is left behind in the kernel: it holds only state it shares with no
// one but itself once the file is closed, and ends (closing its descriptor) whenever the kernel
// lets it go. The cancellation current on the calling thread (CvCancellation.h) ends the wait,
// and any open or read begun after it, with ECvCancelled.
//
// Thread: one reading thread uses the file; Close and the destructor never wait and never
// throw. The path is untrusted only as far as the system's open() checks it.

#include "platform/CvException.h"

#include <QIODevice>
#include <QString>

#include <chrono>
#include <memory>

CV_DECLARE_EXCEPTION(ECvFileNoAnswer, ECvException)

class TCvBoundedFile : public QIODevice {
public:
    explicit TCvBoundedFile(const QString& APath);
    ~TCvBoundedFile() override;

    // Opens for reading. Throws ECvFileNoAnswer when the file system does not answer within the
    // bound, ECvCancelled when cancelled meanwhile, ECvException with the system's reason when
    // the open fails ("Cannot open file "<path>". <reason>").
    void OpenForReading();
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }
    bool seek(qint64 APos) override;
    // The error that made the last read fail (no answer, cancelled), for the reader to raise;
    // empty after a read the system refused or when nothing failed.
    QString FailureText() const { return FFailure; }
    bool FailedByCancellation() const { return FCancelled; }

    // The bound for one open or read; for every file opened from then on, any thread.
    static void SetAnswerBound(std::chrono::milliseconds ABound) noexcept;
    static std::chrono::milliseconds AnswerBound() noexcept;

protected:
    qint64 readData(char* AData, qint64 AMaxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct TShared;
    // One read of the helper, at most 64 KiB; -1 on failure.
    qint64 ReadChunk(char* AData, qint64 AMaxSize);
    QString FPath;
    std::shared_ptr<TShared> FShared;
    qint64 FSize = 0;
    qint64 FOffset = 0;
    QString FFailure;
    bool FCancelled = false;
};

// When ADevice is a bounded file whose last read failed for want of an answer or by
// cancellation, throws that error (ECvFileNoAnswer, ECvCancelled); otherwise returns.
void CvRethrowBoundedFailure(const QIODevice& ADevice);
