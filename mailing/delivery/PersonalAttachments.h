#pragma once
// The files a recipient's own message attaches (paths filled from the recipient's fields): such a
// message is not sent without them. Before a route runs, a path among them that is not a regular
// file this process can read (missing, a folder, a FIFO, no permission) fails the delivery with
// "Attachment not found: <path>". The failure is the recipient's own, not fatal: the run goes on
// with the next one. Attachments without placeholders keep their rule (left out and said once
// at the start of the run).
//
// Input: the paths come from the user's list (untrusted); they are only opened for reading,
// without waiting, and closed again. Any thread; never throws.

#include "mailing/delivery/DeliveryOutcome.h"

#include <QStringList>

#include <optional>

// The failure for the first of APaths that cannot be read; none when every one can.
std::optional<TDeliveryOutcome> CvMissingPersonalAttachment(const QStringList& APaths);

// Whether AOutcome is such a failure (as the journal keeps it, too).
bool CvIsMissingPersonalAttachment(const TDeliveryOutcome& AOutcome);
