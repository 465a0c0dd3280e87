#include "platform/CvBoundedFile.h"

#include "platform/CvCancellation.h"
#include "platform/CvScopeExit.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<long long> AnswerBoundMs{60000};
std::atomic<int> CallsUnderWay{0};
// How often a wait looks at the cancellation.
constexpr auto CancellationStep = std::chrono::milliseconds(50);
constexpr qint64 LargestRead = 1 << 16;

// ACall again while a signal interrupts it: a network file system's call that a signal cut
// short (a hard mount lets the signal through and says EINTR) is no answer about the file.
template <typename F> auto Retried(F ACall)
{
    decltype(ACall()) result;
    do
        result = ACall();
    while (result < 0 && errno == EINTR);
    return result;
}

QString SystemReason(int AError)
{
    return QString::fromLocal8Bit(std::strerror(AError));
}

// Counts a helper's call of the file system while it lasts.
class TCallUnderWay {
public:
    TCallUnderWay() noexcept { ++CallsUnderWay; }
    ~TCallUnderWay() { --CallsUnderWay; }
    TCallUnderWay(const TCallUnderWay&) = delete;
    TCallUnderWay& operator=(const TCallUnderWay&) = delete;
};

} // namespace

QString CvFileNoAnswerText(const QString& APath)
{
    return QStringLiteral("Attachment cannot be read: %1 (no answer from the file system)")
        .arg(APath);
}

// Owned together by the file (or the callers of a look) and its helper thread: the thread never
// touches the file itself, so a file closed (or destroyed) while the thread is stuck in the
// kernel leaves it nothing to break; the thread closes the descriptor and ends once it comes
// back.
struct TCvFileHelper {
    enum class TKind { None, Open, Read, Look };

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
    TCvFileLook Look;
    std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();

    void Serve();
    void Perform(TKind AKind);
    void PerformOpen();
    void PerformRead();
    void PerformLook();
};

void TCvFileHelper::Perform(TKind AKind)
{
    if (AKind == TKind::Open)
        PerformOpen();
    else if (AKind == TKind::Read)
        PerformRead();
    else if (AKind == TKind::Look)
        PerformLook();
}

void TCvFileHelper::PerformOpen()
{
    int error = 0;
    const int fd = Retried([this] { return ::open(NativePath.constData(), O_RDONLY | O_CLOEXEC); });
    struct stat info {};
    if (fd < 0 || Retried([&] { return ::fstat(fd, &info); }) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    const std::lock_guard<std::mutex> lock(Mutex);
    if (error != 0 && fd >= 0)
        ::close(fd);
    Fd = error == 0 ? fd : -1;
    Size = S_ISREG(info.st_mode) ? info.st_size : 0;
    Error = error;
}

void TCvFileHelper::PerformRead()
{
    int error = 0;
    std::vector<char> buffer(static_cast<size_t>(Length));
    qint64 got = Retried([&] { return ::pread(Fd, buffer.data(), buffer.size(), Offset); });
    // A file without positions (a pipe) is read where it stands.
    if (got < 0 && errno == ESPIPE)
        got = Retried([&] { return ::read(Fd, buffer.data(), buffer.size()); });
    if (got < 0)
        error = errno;
    const std::lock_guard<std::mutex> lock(Mutex);
    Buffer = std::move(buffer);
    Got = got;
    Error = error;
}

void TCvFileHelper::PerformLook()
{
    TCvFileLook look;
    struct stat info {};
    if (Retried([&] { return ::stat(NativePath.constData(), &info); }) != 0) {
        look.Kind = TCvFileKind::Missing;
    } else {
        look.Kind = S_ISREG(info.st_mode) ? TCvFileKind::Regular : TCvFileKind::Other;
        look.Readable = Retried([this] { return ::access(NativePath.constData(), R_OK); }) == 0;
    }
    const std::lock_guard<std::mutex> lock(Mutex);
    Look = look;
}

void TCvFileHelper::Serve()
{
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
        Changed.wait(lock, [this] { return Quit || Request != TKind::None; });
        if (Quit)
            break;
        const TKind kind = Request;
        lock.unlock();
        {
            const TCallUnderWay underWay;
            Perform(kind);
        }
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

// Waits (ALock held on AHelper's mutex) until AHelper has answered or ADeadline has come;
// whether it answered. The cancellation current on the calling thread ends the wait with
// ECvCancelled.
bool AwaitAnswer(TCvFileHelper& AHelper, std::unique_lock<std::mutex>& ALock,
                 std::chrono::steady_clock::time_point ADeadline)
{
    const TCvCancellation* cancellation = TCvCancellation::Current();
    for (;;) {
        const auto step = std::min(ADeadline, std::chrono::steady_clock::now() + CancellationStep);
        if (AHelper.Changed.wait_until(ALock, step, [&] { return AHelper.Done; }))
            return true;
        if (cancellation && cancellation->Cancelled())
            throw ECvCancelled(QStringLiteral("Aborted."));
        if (std::chrono::steady_clock::now() >= ADeadline)
            return false;
    }
}

// Hands ARequest to the helper and waits for its answer within the bound. The helper is told to
// quit (and is abandoned) when the wait gives up.
void Ask(TCvFileHelper& AHelper, TCvFileHelper::TKind ARequest, const QString& APath)
{
    const auto deadline = std::chrono::steady_clock::now() + TCvBoundedFile::AnswerBound();
    std::unique_lock<std::mutex> lock(AHelper.Mutex);
    // A file that answers at once would otherwise be read to its end after a cancellation.
    if (const TCvCancellation* cancellation = TCvCancellation::Current();
        cancellation && cancellation->Cancelled()) {
        AHelper.Quit = true;
        AHelper.Changed.notify_all();
        throw ECvCancelled(QStringLiteral("Aborted."));
    }
    AHelper.Done = false;
    AHelper.Request = ARequest;
    AHelper.Changed.notify_all();
    // A helper whose answer is not waited for any more (no answer, cancelled) is abandoned.
    const TCvScopeExit abandon([&AHelper] {
        if (!AHelper.Done) {
            AHelper.Quit = true;
            AHelper.Changed.notify_all();
        }
    });
    if (!AwaitAnswer(AHelper, lock, deadline))
        throw ECvFileNoAnswer(CvFileNoAnswerText(APath));
}

} // namespace

void TCvBoundedFile::OpenForReading()
{
    close();
    auto shared = std::make_shared<TCvFileHelper>();
    shared->NativePath = QFile::encodeName(FPath);
    try {
        std::thread([shared] { shared->Serve(); }).detach();
    } catch (const std::system_error& E) {
        throw ECvException(QStringLiteral("Cannot open file \"%1\". %2")
                               .arg(FPath, QString::fromLocal8Bit(E.what())));
    }
    try {
        Ask(*shared, TCvFileHelper::TKind::Open, FPath);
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
        Ask(*FShared, TCvFileHelper::TKind::Read, FPath);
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

namespace {

// The looks that have no answer yet, by path: a later look at the same path waits for the one
// under way. Made once and never destroyed, since a helper may come back from the kernel while
// the program ends.
struct TLooksUnderWay {
    std::mutex Mutex;
    std::map<QByteArray, std::shared_ptr<TCvFileHelper>> ByPath;
};

TLooksUnderWay& LooksUnderWay()
{
    static auto* looks = new TLooksUnderWay;
    return *looks;
}

// The look at ANativePath under way, or a new one; nullptr when no thread can be started.
std::shared_ptr<TCvFileHelper> LookUnderWay(const QByteArray& ANativePath)
{
    TLooksUnderWay& looks = LooksUnderWay();
    const std::lock_guard<std::mutex> lock(looks.Mutex);
    if (const auto found = looks.ByPath.find(ANativePath); found != looks.ByPath.end())
        return found->second;
    auto helper = std::make_shared<TCvFileHelper>();
    helper->NativePath = ANativePath;
    try {
        std::thread([helper] {
            {
                const TCallUnderWay underWay;
                helper->PerformLook();
            }
            {
                const std::lock_guard<std::mutex> answered(helper->Mutex);
                helper->Done = true;
                helper->Changed.notify_all();
            }
            TLooksUnderWay& all = LooksUnderWay();
            const std::lock_guard<std::mutex> gone(all.Mutex);
            if (const auto self = all.ByPath.find(helper->NativePath);
                self != all.ByPath.end() && self->second == helper)
                all.ByPath.erase(self);
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    looks.ByPath.emplace(ANativePath, helper);
    return helper;
}

} // namespace

std::vector<TCvFileLook> CvLookAtFiles(const QStringList& APaths, std::chrono::milliseconds ABound)
{
    std::vector<std::shared_ptr<TCvFileHelper>> helpers;
    helpers.reserve(size_t(APaths.size()));
    for (const QString& path : APaths)
        helpers.push_back(LookUnderWay(QFile::encodeName(path)));
    std::vector<TCvFileLook> looks;
    looks.reserve(helpers.size());
    for (const std::shared_ptr<TCvFileHelper>& helper : helpers) {
        if (!helper) {
            looks.emplace_back();
            continue;
        }
        std::unique_lock<std::mutex> lock(helper->Mutex);
        looks.push_back(AwaitAnswer(*helper, lock, helper->Started + ABound) ? helper->Look
                                                                             : TCvFileLook());
    }
    return looks;
}

int CvFileCallsUnderWay() noexcept
{
    return CallsUnderWay.load();
}

TCvFileLook CvLookAtFile(const QString& APath)
{
    const TCvFileLook look = CvLookAtFiles({APath}, TCvBoundedFile::AnswerBound()).front();
    if (look.Kind == TCvFileKind::NoAnswer)
        throw ECvFileNoAnswer(CvFileNoAnswerText(APath));
    return look;
}
