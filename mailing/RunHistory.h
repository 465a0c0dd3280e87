#pragma once
// A run as its folder tells it, for the questions asked after the fact: was it interrupted, who
// got the message, who has to be tried again.
//
// The journal is read as untrusted text: records that are not whole (a power cut in the middle of
// the last one) or whose index does not fit the recipient list are passed over. The outcome of a
// recipient is the last outcome record of its index; a delivery that was started and has no
// outcome after it was cut off by the end of the program and counts as Unknown.

#include "mailing/DeliveryOutcome.h"
#include "mailing/RunRecord.h"

#include <QList>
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
    // Positions whose outcome is of AKind, in list order.
    QList<int> Positions(TOutcomeKind AKind) const;
};

// Throws ECvFileError when the folder's files cannot be read.
TRunHistory CvReadRunHistory(const QString& AFolder);

// The newest run folder under ARunsFolder (by its name), or empty when there is none.
QString CvNewestRunFolder(const QString& ARunsFolder);
