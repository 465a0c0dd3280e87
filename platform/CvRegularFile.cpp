#include "platform/CvRegularFile.h"

#include "platform/CvSocketHandle.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole file, read until its end (its size is only a first guess: it may grow meanwhile).
TCvRegularFileResult ReadAll(int AFd, qint64 ASizeHint, qint64 ALimit, QByteArray& VBytes,
                             int& VError)
{
    constexpr qsizetype GrowAtLeast = 1 << 16;
    // One byte more than expected, so that the end is seen without another round.
    VBytes.resize(qsizetype(std::min(ASizeHint, ALimit) + 1));
    qsizetype done = 0;
    for (;;) {
        if (done == VBytes.size()) {
            if (done > ALimit)
                return TCvRegularFileResult::TooLarge;
            VBytes.resize(
                qsizetype(std::min<qint64>(done + std::max(done, GrowAtLeast), ALimit + 1)));
        }
        const ssize_t n = ::read(AFd, VBytes.data() + done, size_t(VBytes.size() - done));
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            VError = errno;
            return TCvRegularFileResult::Failed;
        }
        done += n;
    }
    VBytes.resize(done);
    return done > ALimit ? TCvRegularFileResult::TooLarge : TCvRegularFileResult::Read;
}

} // namespace

// Opened without waiting and looked at before anything is read.
TCvRegularFile CvReadRegularFile(const QString& AFileName, qint64 ALimit)
{
    TCvRegularFile file;
    const TCvSocketHandle fd(::open(QFile::encodeName(AFileName).constData(),
                                    O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0) {
        file.SystemError = errno;
        file.Result = file.SystemError == ENOENT ? TCvRegularFileResult::Missing
                                                 : TCvRegularFileResult::Failed;
        return file;
    }
    if (!S_ISREG(info.st_mode))
        file.Result = TCvRegularFileResult::NotRegular;
    else if (info.st_size > ALimit)
        file.Result = TCvRegularFileResult::TooLarge;
    else
        file.Result = ReadAll(fd.Get(), info.st_size, ALimit, file.Bytes, file.SystemError);
    if (file.Result != TCvRegularFileResult::Read)
        file.Bytes.clear();
    return file;
}

bool CvIsReadableRegularFile(const QString& AFileName)
{
    const TCvSocketHandle fd(::open(QFile::encodeName(AFileName).constData(),
                                    O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    return fd.Get() >= 0 && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode);
}

QString CvRegularFileProblem(const TCvRegularFile& AFile, qint64 ALimit)
{
    switch (AFile.Result) {
    case TCvRegularFileResult::Read:
        return QString();
    case TCvRegularFileResult::Missing:
        return QStringLiteral("is missing");
    case TCvRegularFileResult::NotRegular:
        return QStringLiteral("is not a regular file");
    case TCvRegularFileResult::TooLarge:
        return QStringLiteral("is larger than %1 MiB").arg(ALimit / (1024 * 1024));
    case TCvRegularFileResult::Failed:
        break;
    }
    return QStringLiteral("cannot be read (%1)")
        .arg(QString::fromLocal8Bit(std::strerror(AFile.SystemError)));
}
