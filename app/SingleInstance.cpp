#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace {

const QByteArray RaiseRequest = QByteArrayLiteral("raise\n");
const QByteArray RaisedAnswer = QByteArrayLiteral("raised\n");
// How long a later start keeps trying: the owner may be between taking the lock and listening,
// or busy reading its settings.
constexpr int ClaimTimeoutMs = 5000;

// The settings file as one path whatever way it was named: its folder resolved when it exists.
QString CanonicalPath(const QString& AFile)
{
    const QFileInfo file(AFile);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? file.absoluteFilePath() : QDir(folder).filePath(file.fileName());
}

// A short name of the file's path, in the user's runtime folder (a socket path has at most
// 107 bytes).
QString ServerName(const QString& ASettingsFile)
{
    const QByteArray hash =
        QCryptographicHash::hash(CanonicalPath(ASettingsFile).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString name = QStringLiteral("corvelle-") + QString::fromLatin1(hash);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

} // namespace

TSingleInstance::TSingleInstance(const QString& ASettingsFile)
    : FServerName(ServerName(ASettingsFile)), FLock(CanonicalPath(ASettingsFile) + ".lock")
{
    // Only a dead owner makes a lock stale, never its age: a window may stay open for weeks.
    FLock.setStaleLockTime(0);
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
}

TSingleInstance::TClaim TSingleInstance::Claim()
{
    QDir().mkpath(QFileInfo(FLock.fileName()).absolutePath());
    QElapsedTimer clock;
    clock.start();
    while (!FLock.tryLock(0)) {
        // A lock that cannot be made at all (a read-only folder) guards nothing: the settings
        // cannot be saved there either, which the window says.
        if (FLock.error() != QLockFile::LockFailedError)
            return TClaim::Owner;
        if (AskOwnerToRaise())
            return TClaim::Raised;
        if (clock.elapsed() > ClaimTimeoutMs)
            return TClaim::Running;
        QThread::msleep(100);
    }
    // A socket left by an owner that died is ours to replace: we hold the lock.
    if (!FServer.listen(FServerName)) {
        QLocalServer::removeServer(FServerName);
        FServer.listen(FServerName);
    }
    return TClaim::Owner;
}

void TSingleInstance::RaiseOnRequest(QWidget* AWindow)
{
    QObject::connect(&FServer, &QLocalServer::newConnection, AWindow, [this, AWindow] {
        while (QLocalSocket* peer = FServer.nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, AWindow, [peer, AWindow] {
                if (!peer->canReadLine() && peer->bytesAvailable() < RaiseRequest.size())
                    return;
                if (peer->readLine(RaiseRequest.size() + 1) == RaiseRequest) {
                    AWindow->setWindowState(AWindow->windowState() & ~Qt::WindowMinimized);
                    AWindow->show();
                    AWindow->raise();
                    AWindow->activateWindow();
                    peer->write(RaisedAnswer);
                }
                peer->disconnectFromServer();
            });
        }
    });
}

bool TSingleInstance::AskOwnerToRaise() const
{
    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(RaiseRequest);
    if (!socket.waitForBytesWritten(1000))
        return false;
    QByteArray answer;
    while (answer.size() < RaisedAnswer.size() && socket.waitForReadyRead(2000))
        answer += socket.read(RaisedAnswer.size() - answer.size());
    return answer == RaisedAnswer;
}
