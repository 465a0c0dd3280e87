#include "mailing/run/ActiveRunLock.h"

#include "platform/CvTextFile.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

QString LockName(TMailJob AMail, const QStringList& ABody, const QStringList& ARecipients)
{
    AMail.SetValue(QStringLiteral("to"), QString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each part ends in a separator no line holds, so that parts cannot run into each other.
    for (const QStringList& part : {AMail.Lines(), ABody, ARecipients}) {
        for (const QString& line : part)
            hash.addData(line.toUtf8() + '\n');
        hash.addData(QByteArrayView("\0", 1));
    }
    return QStringLiteral("active-") + QString::fromLatin1(hash.result().toHex().left(32)) +
           QStringLiteral(".lock");
}

} // namespace

TActiveRunLock::TActiveRunLock(const QString& ARunsFolder, const TMailJob& AMail,
                               const QStringList& ABody, const QStringList& ARecipients)
{
    if (!QDir().mkpath(ARunsFolder))
        throw ECvFileError(QStringLiteral("The runs folder %1 cannot be made.").arg(ARunsFolder));
    FLock = std::make_unique<QLockFile>(
        QDir(ARunsFolder).filePath(LockName(AMail, ABody, ARecipients)));
    // Only a dead owner makes the lock stale, never its age: a run may take days.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(0))
        return;
    if (FLock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, application;
        FLock->getLockInfo(&pid, &host, &application);
        throw ECvFileError(
            QStringLiteral("A run of this message over this list is already under way "
                           "(process %1); it is not started a second time.")
                .arg(pid));
    }
    throw ECvFileError(QStringLiteral("The lock %1 cannot be made, so the run is not started.")
                           .arg(FLock->fileName()));
}
