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
//
// Looking at a file (what kind it is) goes the same way: a stat() on a helper thread, waited
// for within a bound (see CvLookAtFiles).

#include "platform/CvException.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

CV_DECLARE_EXCEPTION(ECvFileNoAnswer, ECvException)

// "Attachment cannot be read: <path> (no answer from the file system)"
QString CvFileNoAnswerText(const QString& APath);

// The helper thread's side of one bounded file or look (CvBoundedFile.cpp).
struct TCvFileHelper;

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
    // One read of the helper, at most 64 KiB; -1 on failure.
    qint64 ReadChunk(char* AData, qint64 AMaxSize);
    QString FPath;
    std::shared_ptr<TCvFileHelper> FShared;
    qint64 FSize = 0;
    qint64 FOffset = 0;
    QString FFailure;
    bool FCancelled = false;
};

// When ADevice is a bounded file whose last read failed for want of an answer or by
// cancellation, throws that error (ECvFileNoAnswer, ECvCancelled); otherwise returns.
void CvRethrowBoundedFailure(const QIODevice& ADevice);

// What a look at a path (stat(), links followed) found.
enum class TCvFileKind {
    Regular,  // a regular file
    Other,    // there, but no regular file (a folder, a FIFO, a device)
    Missing,  // not there, or not to be looked at (no such file, no permission on the way)
    NoAnswer, // the file system gave no answer within the bound
};

struct TCvFileLook {
    TCvFileKind Kind = TCvFileKind::NoAnswer;
    bool Readable = false; // by this process (access(R_OK)), for a file that is there
};

// Looks at each of APaths, all at once, each on a helper thread of its own, and returns the
// looks in the order of APaths. Each answer is waited for at most ABound from the moment the
// look began: a look at the same path that has still no answer from an earlier call is waited
// for, not begun again, so a file system that stopped answering holds one helper per path
// however often it is looked at, and a caller with a short bound gets NoAnswer at once when that
// look is already older. A look the system cannot start a thread for is NoAnswer too. Nothing is
// kept once a look has its answer: every call after it looks anew.
// Throws ECvCancelled when the cancellation current on the calling thread ends the wait.
// Thread: any; the helpers are left behind as the file's are.
std::vector<TCvFileLook> CvLookAtFiles(const QStringList& APaths, std::chrono::milliseconds ABound);
// APath looked at within the answer bound (TCvBoundedFile::AnswerBound) by a delivery: throws
// ECvFileNoAnswer (CvFileNoAnswerText) when no answer came, ECvCancelled when cancelled.
TCvFileLook CvLookAtFile(const QString& APath);

// The helpers' calls of the file system (opens, reads, looks) under way now, any thread. At the
// program's end each is a thread left behind in the kernel, which the end must not wait for:
// the program then ends without running destructors and exit handlers.
int CvFileCallsUnderWay() noexcept;
