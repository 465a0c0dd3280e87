#pragma once
// While a run is under way, a lock in its runs folder keyed by its message and list
// ("active-<hash>.lock", the hash over sender, subject, attachments, body and the entries in
// order), so that a second run over the same list and message is refused while the first is
// active. The lock of a process that died is taken over.
//
// Errors: ECvFileError with a text for the user when another process holds the lock, or when
// the lock cannot be made (the run is not started then either). Any thread; the lock is held
// until the object is destroyed.

#include "mailing/job/MailJob.h"

#include <QLockFile>
#include <QStringList>

#include <memory>

class TActiveRunLock {
public:
    TActiveRunLock(const QString& ARunsFolder, const TMailJob& AMail, const QStringList& ABody,
                   const QStringList& ARecipients);
    TActiveRunLock(const TActiveRunLock&) = delete;
    TActiveRunLock& operator=(const TActiveRunLock&) = delete;

private:
    std::unique_ptr<QLockFile> FLock;
};
