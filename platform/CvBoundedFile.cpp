#include "platform/CvBoundedFile.h"

#include "platform/CvCancellation.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<long long> AnswerBoundMs{60000};
// How often a wait looks at the cancellation.
constexpr auto CancellationStep = std::chrono::milliseconds(50);
constexpr qint64 LargestRead = 1 << 16;

QString SystemReason(int AError)
{
    return QString::fromLocal8Bit(std::strerror(AError));
}

} // namespace

// Owned together by the file and its helper thread: the thread never touches the file itself,
// so a file closed (or destroyed) while the thread is stuck in the kernel leaves it nothing to
// break; the thread closes the descriptor and ends once it comes back.
struct TCvBoundedFile::TShared {
    enum class TKind { None, Open, Read };

    std::mutex Mutex;
    std::condition_variable Changed;
    TKind Request = TKind::None;
    bool Done = false;
    bool Quit = false;
    QByteArray NativePath;
    qint64 Offset = 0;
    qint64 Length = 0;
    int Fd = -1;
    int Error = 0;
    qint64 Got = 0;
    qint64 Size = 0;
    std::vector<char> Buffer;

    void Serve();
    void Perform(TKind AKind);
};

void TCvBoundedFile::TShared::Perform(TKind AKind)
{
    int error = 0;
    if (AKind == TKind::Open) {
        const int fd = ::open(NativePath.constData(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0)
            error = errno;
        else if (::fstat(fd, &info) != 0)
            error = errno;
        else if (S_ISDIR(info.st_mode))
            error = EISDIR;
        const std::lock_guard<std::mutex> lock(Mutex);
        if (error != 0 && fd >= 0)
            ::close(fd);
        Fd = error == 0 ? fd : -1;
        Size = S_ISREG(info.st_mode) ? info.st_size : 0;
        Error = error;
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(Length));
    qint64 got;
    do
        got = ::pread(Fd, buffer.data(), buffer.size(), Offset);
    while (got < 0 && errno == EINTR);
    // A file without positions (a pipe) is read where it stands.
    while (got < 0 && (errno == ESPIPE || errno == EINTR))
        got = ::read(Fd, buffer.data(), buffer.size());
    if (got < 0)
        error = errno;
    const std::lock_guard<std::mutex> lock(Mutex);
    Buffer = std::move(buffer);
    Got = got;
    Error = error;
}

void TCvBoundedFile::TShared::Serve()
{
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
        Changed.wait(lock, [this] { return Quit || Request != TKind::None; });
        if (Quit)
            break;
        const TKind kind = Request;
        lock.unlock();
        Perform(kind);
        lock.lock();
        Request = TKind::None;
        Done = true;
        Changed.notify_all();
    }
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
}

TCvBoundedFile::TCvBoundedFile(const QString& APath) : FPath(APath) {}

TCvBoundedFile::~TCvBoundedFile()
{
    close();
}

void TCvBoundedFile::SetAnswerBound(std::chrono::milliseconds ABound) noexcept
{
    AnswerBoundMs = ABound.count();
}

std::chrono::milliseconds TCvBoundedFile::AnswerBound() noexcept
{
    return std::chrono::milliseconds(AnswerBoundMs.load());
}

namespace {

// Hands ARequest to the helper and waits for its answer within the bound. The helper is told to
// quit (and is abandoned) when the wait gives up.
template <typename TShared, typename TKind>
void Ask(TShared& AShared, TKind ARequest, const QString& APath)
{
    const TCvCancellation* cancellation = TCvCancellation::Current();
    const auto deadline = std::chrono::steady_clock::now() + TCvBoundedFile::AnswerBound();
    std::unique_lock<std::mutex> lock(AShared.Mutex);
    // A file that answers at once would otherwise be read to its end after a cancellation.
    if (cancellation && cancellation->Cancelled()) {
        AShared.Quit = true;
        AShared.Changed.notify_all();
        throw ECvCancelled(QStringLiteral("Aborted."));
    }
    AShared.Done = false;
    AShared.Request = ARequest;
    AShared.Changed.notify_all();
    for (;;) {
        const auto step = std::min(deadline, std::chrono::steady_clock::now() + CancellationStep);
        if (AShared.Changed.wait_until(lock, step, [&] { return AShared.Done; }))
            return;
        const bool cancelled = cancellation && cancellation->Cancelled();
        if (cancelled || std::chrono::steady_clock::now() >= deadline) {
            AShared.Quit = true;
            AShared.Changed.notify_all();
            if (cancelled)
                throw ECvCancelled(QStringLiteral("Aborted."));
            throw ECvFileNoAnswer(QStringLiteral("Attachment cannot be read: %1 (no answer from "
                                                 "the file system)")
                                      .arg(APath));
        }
    }
}

} // namespace

void TCvBoundedFile::OpenForReading()
{
    close();
    auto shared = std::make_shared<TShared>();
    shared->NativePath = QFile::encodeName(FPath);
    try {
        std::thread([shared] { shared->Serve(); }).detach();
    } catch (const std::system_error& E) {
        throw ECvException(QStringLiteral("Cannot open file \"%1\". %2")
                               .arg(FPath, QString::fromLocal8Bit(E.what())));
    }
    try {
        Ask(*shared, TShared::TKind::Open, FPath);
    } catch (...) {
        const std::lock_guard<std::mutex> lock(shared->Mutex);
        shared->Quit = true;
        shared->Changed.notify_all();
        throw;
    }
    const std::lock_guard<std::mutex> lock(shared->Mutex);
    if (shared->Error != 0) {
        shared->Quit = true;
        shared->Changed.notify_all();
        throw ECvException(
            QStringLiteral("Cannot open file \"%1\". %2").arg(FPath, SystemReason(shared->Error)));
    }
    FShared = std::move(shared);
    FSize = FShared->Size;
    FOffset = 0;
    FFailure.clear();
    FCancelled = false;
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void TCvBoundedFile::close()
{
    if (FShared) {
        const std::lock_guard<std::mutex> lock(FShared->Mutex);
        FShared->Quit = true;
        FShared->Changed.notify_all();
    }
    FShared.reset();
    if (isOpen())
        QIODevice::close();
}

bool TCvBoundedFile::seek(qint64 APos)
{
    if (!QIODevice::seek(APos))
        return false;
    FOffset = APos;
    return true;
}

qint64 TCvBoundedFile::readData(char* AData, qint64 AMaxSize)
{
    qint64 total = 0;
    while (total < AMaxSize) {
        const qint64 got = ReadChunk(AData + total, AMaxSize - total);
        if (got < 0)
            return total > 0 ? total : -1;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

qint64 TCvBoundedFile::ReadChunk(char* AData, qint64 AMaxSize)
{
    if (!FShared) {
        setErrorString(FFailure.isEmpty() ? QStringLiteral("The file is not open.") : FFailure);
        return -1;
    }
    try {
        {
            const std::lock_guard<std::mutex> lock(FShared->Mutex);
            FShared->Offset = FOffset;
            FShared->Length = std::min(AMaxSize, LargestRead);
        }
        Ask(*FShared, TShared::TKind::Read, FPath);
    } catch (const ECvException& E) {
        FCancelled = dynamic_cast<const ECvCancelled*>(&E) != nullptr;
        FFailure = E.Message();
        FShared.reset();
        setErrorString(FFailure);
        return -1;
    }
    const std::lock_guard<std::mutex> lock(FShared->Mutex);
    if (FShared->Error != 0) {
        setErrorString(SystemReason(FShared->Error));
        return -1;
    }
    std::memcpy(AData, FShared->Buffer.data(), static_cast<size_t>(FShared->Got));
    FOffset += FShared->Got;
    return FShared->Got;
}

void CvRethrowBoundedFailure(const QIODevice& ADevice)
{
    const auto* file = dynamic_cast<const TCvBoundedFile*>(&ADevice);
    if (!file || file->FailureText().isEmpty())
        return;
    if (file->FailedByCancellation())
        throw ECvCancelled(file->FailureText());
    throw ECvFileNoAnswer(file->FailureText());
}
