#pragma once
// One program per settings file: the first start owns the file through a lock next to it
// ("<settings file>.lock"; the lock of a process that died is taken over) and listens on a local
// socket named after the file's path, in the user's runtime folder; a later start on the same
// file asks that one to bring its window to the front and ends.
//
// The request is a fixed line and so is the answer: what a peer sends (any process of the user
// may connect; the socket admits the user only) does nothing but raise the window. Main thread.
// Never throws.

#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <memory>

class QWidget;

class TSingleInstance {
public:
    enum class TClaim {
        Owner,   // this start owns the settings file
        Raised,  // another start owns it and brought its window to the front
        Running, // another start owns it and did not answer
    };

    explicit TSingleInstance(const QString& ASettingsFile);
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Takes the lock, or asks its owner to raise its window (waiting a few seconds at most).
    TClaim Claim();
    // As the owner: AWindow is raised and activated whenever a later start asks. AWindow must
    // outlive this object or be the last thing it is used for.
    void RaiseOnRequest(QWidget* AWindow);

private:
    bool AskOwnerToRaise() const;

    QString FServerName;
    QLockFile FLock;
    QLocalServer FServer;
};
