#pragma once
// The files a recipient's own message attaches (paths filled from the recipient's fields): such a
// message is not sent without them. Before a route runs, a path among them that is not a regular
// file this process can read (missing, a folder, a FIFO, no permission) fails the delivery with
// "Attachment not found: <path>". The failure is the recipient's own, not fatal: the run goes on
// with the next one. Attachments without placeholders keep their rule (left out and said once
// at the start of the run).
//
// A Markdown or HTML body's local images (BodyImages.h) are such files too: one that is missing
// (or a relative path with no folder known) fails the delivery with "Image not found: <path>"
// (resolved as far as it can be), and counts as the same kind of failure.
//
// Input: the paths come from the user's list (untrusted); they are only looked at (stat() and
// access() within the answer bound, CvLookAtFile), never opened. Any thread; never throws but
// where said.

#include "mailing/delivery/DeliveryOutcome.h"
#include "mailing/job/BodyImages.h"

#include <QStringList>

#include <optional>

// The failure for the first of APaths that is no readable regular file; none when each is.
// Throws as CvMissingBodyImage does.
std::optional<TDeliveryOutcome> CvMissingPersonalAttachment(const QStringList& APaths);

// "Attachment not found: <path>"
QString CvAttachmentNotFoundText(const QString& APath);

// The failure for the first of AImages that is no readable regular file; none when each is.
// Each is looked at within the answer bound (CvLookAtFile): throws ECvFileNoAnswer when its file
// system gives no answer, ECvCancelled when the current cancellation ends that wait.
std::optional<TDeliveryOutcome> CvMissingBodyImage(const QList<TBodyImage>& AImages);

// "Image not found: <path>"
QString CvImageNotFoundText(const QString& APath);

// Whether AOutcome is such a failure (as the journal keeps it, too).
bool CvIsMissingPersonalAttachment(const TDeliveryOutcome& AOutcome);
