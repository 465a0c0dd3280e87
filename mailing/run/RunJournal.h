#pragma once
// The journal of one mailing run: a folder of its own, "<runs folder>/<YYYYMMDD-HHMMSS>/" (mode
// 0700), with the run record (RunRecord.h) and "journal.csv", records of RFC 4180 under the
// header "time,index,recipient,outcome,reason".
//
// Each delivery adds a record "started" before it begins and one with its outcome after it
// ends; run events add "paused", "continued", "resumed" and, when the run is over, "ended" (with
// index and recipient empty). Every record is on disk (fsync) before the call returns, so after
// a kill or a power cut at most the delivery in flight lacks its outcome. The password never
// goes into the folder. Failures to write throw ECvFileError: a run must not go on without its
// record.
//
// A journal holds a lock on its folder ("journal.lock") while it lives: a run under way in
// another process (a second window, corvelle-deliver) is never taken for an interrupted one
// (InUse), and Reopen refuses such a folder. The lock of a process that died is taken over.

#include "mailing/delivery/DeliveryOutcome.h"
#include "mailing/run/RunRecord.h"

#include <QDateTime>
#include <QLockFile>
#include <QString>

#include <memory>

class TRunClock;

class TRunJournal {
public:
    static const QString FileName; // "journal.csv"

    // Makes a new run folder under ARunsFolder (made too when missing), named after AStart
    // ("-2", "-3", ... added when the name is taken), with the record and the header.
    static std::unique_ptr<TRunJournal> Create(const QString& ARunsFolder,
                                               const TRunRecord& ARecord, const QDateTime& AStart);
    // Opens the journal of an existing run folder to add to it, ending a record that was cut short
    // (a quoted field left open is closed first). Only a regular file is opened, never waited on.
    // Throws ECvFileError when another living process holds the folder's lock.
    static std::unique_ptr<TRunJournal> Reopen(const QString& AFolder);
    // Whether another living process holds AFolder's lock: its run is under way there. Never
    // throws.
    static bool InUse(const QString& AFolder) noexcept;

    ~TRunJournal();
    TRunJournal(const TRunJournal&) = delete;
    TRunJournal& operator=(const TRunJournal&) = delete;

    const QString& Folder() const { return FFolder; }
    // Stamps the records after this call by AClock (the run's), which must outlive every later
    // write; the system's time until then. Deferrals and sending limits are counted from these
    // stamps, so they must be the engine's own time.
    void UseClock(const TRunClock& AClock) { FClock = &AClock; }
    QString FilePath() const;

    void Started(int AIndex, const QString& ARecipient);
    void Outcome(int AIndex, const QString& ARecipient, const TDeliveryOutcome& AOutcome);
    // A run event: "paused", "continued", "resumed", "ended".
    void Event(const QString& AEvent, const QString& AReason = QString());

private:
    TRunJournal(QString AFolder, int ADescriptor, std::unique_ptr<QLockFile> ALock);
    void EndCutRecord();
    void Write(const QString& AIndex, const QString& ARecipient, const QString& AOutcome,
               const QString& AReason);

    QString FFolder;
    int FDescriptor;
    std::unique_ptr<QLockFile> FLock;
    const TRunClock* FClock = nullptr;
};

// The program's runs folder: "corvelle/runs" in the data folder ($XDG_DATA_HOME, else
// ~/.local/share); empty when that folder is unknown.
QString CvDefaultRunsFolder();
