#pragma once
// A file system that stops answering, as a hard network mount does whose server went away:
// blocking_fs.py over FUSE, mounted in a temporary folder for the life of the object. Looking at
// Reads() answers and every read of it waits; looking at Looks() waits; Release() makes every
// call answer again. A caller that a signal interrupts gets EINTR, as on a hard NFS mount.
// The destructor unmounts lazily and ends the server on every path, so nothing stays mounted
// (the server unmounts by itself, too, when this process dies without a word).
//
// Where FUSE cannot be mounted (no /dev/fuse, no right to mount: a container), SkipReason() says
// why, for GTEST_SKIP.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TBlockingShare {
public:
    TBlockingShare();
    ~TBlockingShare();
    TBlockingShare(const TBlockingShare&) = delete;
    TBlockingShare& operator=(const TBlockingShare&) = delete;

    bool Mounted() const { return FMounted; }
    // Why it is not mounted where this machine cannot mount FUSE; empty otherwise (a mount that
    // failed for any other reason has failed the test already).
    QString SkipReason() const { return FSkipReason; }

    QString Reads() const { return FMountPoint + QStringLiteral("/reads/attachment.pdf"); }
    QString Looks() const { return FMountPoint + QStringLiteral("/looks/attachment.pdf"); }
    // Whether a call of AKind ("read", "look") on APath has begun to wait; never waits itself.
    bool Blocked(const QString& AKind, const QString& APath);
    void Release();

private:
    QTemporaryDir FDir;
    QString FMountPoint;
    QProcess FServer;
    QByteArray FSaid;
    bool FMounted = false;
    QString FSkipReason;
};
