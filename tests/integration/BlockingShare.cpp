#include "BlockingShare.h"

#include "CvTestServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr int MountTimeoutMs = 20000;
// blocking_fs.py: the file system cannot be mounted on this machine.
constexpr int CannotMountHere = 3;

} // namespace

TBlockingShare::TBlockingShare()
{
    FMountPoint = FDir.filePath(QStringLiteral("share"));
    QDir().mkpath(FMountPoint);
    FServer.start(QStringLiteral(CORVELLE_PYTHON),
                  {CvIntegrationFile(QStringLiteral("blocking_fs.py")), FMountPoint});
    QElapsedTimer clock;
    clock.start();
    while (!FSaid.contains("mounted\n") && clock.elapsed() < MountTimeoutMs &&
           FServer.state() != QProcess::NotRunning) {
        FServer.waitForReadyRead(100);
        FSaid += FServer.readAllStandardOutput();
    }
    FMounted = FSaid.contains("mounted\n");
    if (FMounted)
        return;
    FServer.waitForFinished(2000);
    const QString reason = QString::fromLocal8Bit(FServer.readAllStandardError()).trimmed();
    if (FServer.state() == QProcess::NotRunning && FServer.exitCode() == CannotMountHere)
        FSkipReason = QStringLiteral("FUSE cannot be mounted here: ") + reason;
    else
        ADD_FAILURE() << "blocking_fs.py did not mount: " << reason.toStdString();
}

TBlockingShare::~TBlockingShare()
{
    if (FServer.state() == QProcess::NotRunning)
        return;
    // Detached first, then the server ended: that ends every call still waiting (with an error)
    // and leaves no mount behind for the temporary folder's removal to walk into.
    QProcess::execute(QStringLiteral(CORVELLE_PYTHON),
                      {CvIntegrationFile(QStringLiteral("blocking_fs.py")),
                       QStringLiteral("--unmount"), FMountPoint});
    FServer.kill();
    FServer.waitForFinished(5000);
}

bool TBlockingShare::Blocked(const QString& AKind, const QString& APath)
{
    FServer.waitForReadyRead(0);
    FSaid += FServer.readAllStandardOutput();
    const QString path = APath.mid(FMountPoint.size());
    return FSaid.contains(QStringLiteral("blocked %1 %2\n").arg(AKind, path).toUtf8());
}

void TBlockingShare::Release()
{
    struct stat info {};
    ::stat(QFile::encodeName(FMountPoint + QStringLiteral("/release")).constData(), &info);
}
