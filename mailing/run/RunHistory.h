#pragma once
// A run as its folder tells it, for the questions asked after the fact: was it interrupted, who
// got the message, who has to be tried again.
//
// The journal is read as untrusted text: records that are not whole (a power cut in the middle of
// the last one) are passed over. A record belongs to the position of the run's list that its
// index names when the entry there is its recipient; otherwise (the list in the window was edited
// during the run, which moves entries) to the first position holding its recipient that has no
// outcome yet, and to none when no position holds it. The outcome of a position is its last
// outcome record; a delivery that was started and has no outcome after it was cut off by the end
// of the program and counts as Unknown.

#include "mailing/delivery/DeliveryOutcome.h"
#include "mailing/run/RunRecord.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

struct TRunHistory {
    QString Folder;
    TRunRecord Record;
    // One place per recipient of the record's list; empty where there is no outcome yet.
    std::vector<std::optional<TDeliveryOutcome>> Outcomes;
    bool Ended = false;

    int DecidedCount() const;
    int DeliveredCount() const;
    // The first position without an outcome, or the list's size.
    int FirstUndecided() const;
    // The positions that have an outcome.
    QSet<int> DecidedPositions() const;
    // Positions whose outcome is of AKind, in list order.
    QList<int> Positions(TOutcomeKind AKind) const;
};

// Throws ECvFileError when the folder's files cannot be read.
TRunHistory CvReadRunHistory(const QString& AFolder);

// The newest run folder under ARunsFolder (by its name), or empty when there is none.
QString CvNewestRunFolder(const QString& ARunsFolder);

// Every run folder under ARunsFolder that has a journal, newest first (by name).
QStringList CvRunFoldersNewestFirst(const QString& ARunsFolder);
