#include "mailing/run/RunJournal.h"

#include "mailing/run/RunClock.h"
#include "mailing/text/CsvRecord.h"
#include "platform/CvSpecialFolders.h"
#include "platform/CvTextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Header = QStringLiteral("time,index,recipient,outcome,reason");

[[noreturn]] void Fail(const QString& AWhat, const QString& APath, int AError)
{
    throw ECvFileError(QStringLiteral("%1 \"%2\". %3")
                           .arg(AWhat, APath, QString::fromLocal8Bit(std::strerror(AError))));
}

// The new run's own folder; a name already taken (two runs in one second) gets a number.
QString MakeRunFolder(const QString& ARunsFolder, const QDateTime& AStart)
{
    QDir().mkpath(ARunsFolder);
    const QString base =
        QDir(ARunsFolder).filePath(AStart.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    for (int n = 1;; ++n) {
        const QString path = n == 1 ? base : base + u'-' + QString::number(n);
        const QByteArray bytes = QFile::encodeName(path);
        if (::mkdir(bytes.constData(), 0700) == 0)
            return path;
        if (errno != EEXIST || n > 1000)
            Fail(QStringLiteral("Cannot make folder"), path, errno);
    }
}

// Never waits: a FIFO under the journal's name without a reader fails at once (ENXIO), one with
// a reader or a device is refused, as anything but a regular file.
int OpenForAppending(const QString& APath, bool ACreate)
{
    const int flags =
        O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (ACreate ? O_CREAT | O_EXCL : 0);
    const int descriptor = ::open(QFile::encodeName(APath).constData(), flags, 0600);
    if (descriptor < 0)
        Fail(QStringLiteral("Cannot open file"), APath, errno);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        Fail(QStringLiteral("Cannot open file"), APath, EINVAL);
    }
    return descriptor;
}

QString StampOf(const QDateTime& AMoment)
{
    return AMoment.toOffsetFromUtc(AMoment.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

const QString TRunJournal::FileName = QStringLiteral("journal.csv");

namespace {

const QString LockName = QStringLiteral("journal.lock");

// The folder's lock, not yet taken. Only a dead owner makes it stale, never its age: a run may
// take days.
std::unique_ptr<QLockFile> FolderLock(const QString& AFolder)
{
    auto lock = std::make_unique<QLockFile>(QDir(AFolder).filePath(LockName));
    lock->setStaleLockTime(0);
    return lock;
}

// The folder's lock, taken; throws ECvFileError when a living process holds it.
std::unique_ptr<QLockFile> TakeFolderLock(const QString& AFolder)
{
    std::unique_ptr<QLockFile> lock = FolderLock(AFolder);
    if (lock->tryLock(0))
        return lock;
    if (lock->error() == QLockFile::LockFailedError)
        throw ECvFileError(
            QStringLiteral("The run in \"%1\" is under way in another program.").arg(AFolder));
    throw ECvFileError(QStringLiteral("Cannot lock the run folder \"%1\".").arg(AFolder));
}

} // namespace

TRunJournal::TRunJournal(QString AFolder, int ADescriptor, std::unique_ptr<QLockFile> ALock)
    : FFolder(std::move(AFolder)), FDescriptor(ADescriptor), FLock(std::move(ALock))
{
}

bool TRunJournal::InUse(const QString& AFolder) noexcept
{
    try {
        std::unique_ptr<QLockFile> lock = FolderLock(AFolder);
        if (lock->tryLock(0))
            return false; // released again as it goes
        if (lock->error() != QLockFile::LockFailedError)
            return false;
        // This program's own runs are told apart by its run engine.
        qint64 pid = 0;
        QString host, application;
        return !lock->getLockInfo(&pid, &host, &application) ||
               pid != QCoreApplication::applicationPid();
    } catch (...) {
        return false;
    }
}

TRunJournal::~TRunJournal()
{
    ::close(FDescriptor);
}

std::unique_ptr<TRunJournal> TRunJournal::Create(const QString& ARunsFolder,
                                                 const TRunRecord& ARecord, const QDateTime& AStart)
{
    const QString folder = MakeRunFolder(ARunsFolder, AStart);
    std::unique_ptr<QLockFile> lock = TakeFolderLock(folder);
    CvWriteRunRecord(folder, ARecord);
    const QString path = QDir(folder).filePath(FileName);
    std::unique_ptr<TRunJournal> journal(
        new TRunJournal(folder, OpenForAppending(path, true), std::move(lock)));
    const QByteArray header = (Header + QStringLiteral("\r\n")).toUtf8();
    if (::write(journal->FDescriptor, header.constData(), size_t(header.size())) != header.size() ||
        ::fsync(journal->FDescriptor) != 0)
        Fail(QStringLiteral("Cannot write file"), path, errno);
    return journal;
}

std::unique_ptr<TRunJournal> TRunJournal::Reopen(const QString& AFolder)
{
    std::unique_ptr<QLockFile> lock = TakeFolderLock(AFolder);
    const QString path = QDir(AFolder).filePath(FileName);
    std::unique_ptr<TRunJournal> journal(
        new TRunJournal(AFolder, OpenForAppending(path, false), std::move(lock)));
    journal->EndCutRecord();
    return journal;
}

// A record cut short (a power cut, a full disk) is ended, so that it stays a damaged record of
// its own and the records after it read whole: inside a quoted field a line break alone would
// not end it, so the field's quote is closed first. Five more fields make it longer than any
// record is, so that no reader takes what is left of it (say "failed" without its reason) for a
// whole record.
void TRunJournal::EndCutRecord()
{
    const QString text = QString::fromUtf8(CvReadRunFile(FFolder, FileName));
    const bool quoted = CvCsvEndsInQuote(text);
    QByteArray end;
    if (quoted)
        end = "\",,,,,\r\n";
    else if (text.endsWith(u'\r'))
        end = "\n"; // cut between the two characters of the line break
    else if (!text.isEmpty() && !text.endsWith(u'\n'))
        end = ",,,,,\r\n";
    if (!end.isEmpty() && ::write(FDescriptor, end.constData(), size_t(end.size())) != end.size())
        Fail(QStringLiteral("Cannot write file"), FilePath(), errno);
}

QString TRunJournal::FilePath() const
{
    return QDir(FFolder).filePath(FileName);
}

void TRunJournal::Started(int AIndex, const QString& ARecipient)
{
    Write(QString::number(AIndex), ARecipient, QStringLiteral("started"), QString());
}

void TRunJournal::Outcome(int AIndex, const QString& ARecipient, const TDeliveryOutcome& AOutcome)
{
    Write(QString::number(AIndex), ARecipient, CvOutcomeName(AOutcome.Kind), AOutcome.Reason);
}

void TRunJournal::Event(const QString& AEvent, const QString& AReason)
{
    Write(QString(), QString(), AEvent, AReason);
}

// One write of the whole record, so that a kill leaves either all of it or none but the tail of
// a record cut by a power cut, which the reader skips.
void TRunJournal::Write(const QString& AIndex, const QString& ARecipient, const QString& AOutcome,
                        const QString& AReason)
{
    const QString stamp = StampOf(FClock ? FClock->Now() : QDateTime::currentDateTime());
    const QByteArray record = CvCsvRecord({stamp, AIndex, ARecipient, AOutcome, AReason}).toUtf8();
    qsizetype done = 0;
    while (done < record.size()) {
        const ssize_t written =
            ::write(FDescriptor, record.constData() + done, size_t(record.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Fail(QStringLiteral("Cannot write file"), FilePath(), errno);
        done += written;
    }
    if (::fdatasync(FDescriptor) != 0)
        Fail(QStringLiteral("Cannot write file"), FilePath(), errno);
}

QString CvDefaultRunsFolder()
{
    const QString data = CvCommonAppDataFolder();
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("corvelle/runs"));
}
