#pragma once
// A run as its folder tells it, for the questions asked after the fact: was it interrupted, who
// got the message, who has to be tried again.
//
// The journal is read as untrusted text (CvReadRegularFile: a regular file, never waited on, of
// bounded size). A record that is not whole (a power cut or a full disk cut it, perhaps inside a
// quoted field) ends where the next line that starts a record begins, and makes the recipient it
// still names Unknown (it may have been delivered) unless that one has an outcome already; a
// record whose index is no number belongs to its recipient. A record belongs to the position of the
// run's list that its index names when the entry there is its recipient; otherwise (the list in the
// window was edited during the run, which moves entries) to the first position holding its
// recipient that has no outcome yet, and to none when no position holds it. The outcome of a
// position is its last outcome record; a delivery that was started and has no outcome after it was
// cut off by the end of the program and counts as Unknown. A position whose last outcome is
// "deferred" waits for its next try: Deferrals holds how many deferrals in a row it had and when
// the last one was recorded (the record's own time stamp). A pause for a failure that fails
// every recipient alike ("paused" with the reason of the failure recorded just before) leaves
// that recipient without an outcome: Continue would try it again, and so does a resumed run.

#include "mailing/delivery/DeliveryOutcome.h"
#include "mailing/run/RunRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The deferrals in a row of one recipient, as its journal records them.
struct TDeferralNote {
    int Count = 0;
    QDateTime Last; // invalid when the record's time cannot be read
};

struct TRunHistory {
    QString Folder;
    TRunRecord Record;
    // One place per recipient of the record's list; empty where there is no outcome yet.
    std::vector<std::optional<TDeliveryOutcome>> Outcomes;
    // For each position whose outcome is Deferred.
    QHash<int, TDeferralNote> Deferrals;
    bool Ended = false;
    // Why the run's record (job, list) or journal cannot be read completely, as
    // "job.ini is missing"; empty when it can. Such a run must neither be resumed nor retried.
    QString Unreadable;

    int DecidedCount() const;
    int DeliveredCount() const;
    // The first position without an outcome, or the list's size.
    int FirstUndecided() const;
    // The positions that have an outcome.
    QSet<int> DecidedPositions() const;
    // Positions whose outcome is of AKind, in list order.
    QList<int> Positions(TOutcomeKind AKind) const;
};

// Never throws: what cannot be read is told by Unreadable.
TRunHistory CvReadRunHistory(const QString& AFolder);

// "The interrupted run of <time> cannot be resumed: <Unreadable>." The time comes from the
// folder's name, in the user's regional format.
QString CvCannotResumeText(const TRunHistory& AHistory);

// The newest run folder under ARunsFolder (by its name), or empty when there is none.
QString CvNewestRunFolder(const QString& ARunsFolder);

// Every run folder under ARunsFolder that has a journal, newest first (by name), less those
// whose run is under way in another process (TRunJournal::InUse): such a run is neither
// interrupted nor done, and nothing may be resumed or followed up from it.
QStringList CvRunFoldersNewestFirst(const QString& ARunsFolder);
