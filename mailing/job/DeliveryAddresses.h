#pragma once
// The sender and the recipient entry of a MailJob, read the same way by both delivery routes.
//
// The Sender field is one address with an optional display name ("Alice Example
// <alice@example.com>"): "From" gets both, the envelope (MAIL FROM, the mail program's -f) the
// address alone. The "to" entry holds one or more addresses separated by "," or ";". Both are
// the user's text and are read strictly (CvParseMailbox, CvParseMailboxList): nothing of them
// can become another command, parameter or recipient.

#include "coders/CvEMailAddress.h"
#include "coders/CvMailbox.h"
#include "mailing/job/MailJob.h"

#include <QString>
#include <QStringList>

#include <optional>

// What Start shows (in an error box, sending nothing) for a Sender that ParseSender refuses:
// "The sender is not a valid e-mail address.".
QString InvalidSenderMessage();

// Whether ASender is exactly one valid address with an optional display name; it goes to
// *VSender when given. An empty text is no address: Start refuses it (TMailingSession::
// ComposeProblem), so that no message goes out with the null envelope sender. Never throws.
bool ParseSender(const QString& ASender, TCvEMailAddressItem* VSender = nullptr);

// A Sender that is not a valid address: every message of the run fails alike.
CV_DECLARE_EXCEPTION(ECvInvalidSender, ECvInvalidEMailAddress)

struct TDeliveryAddresses {
    TCvEMailAddressItem Sender; // empty for an empty Sender
    TCvEMailAddressList Recipients;
};

// AMail's "sender" and "to" values. Throws ECvInvalidSender ("'x' is not a valid e-mail
// address") for a Sender that is not empty and not valid, then ECvInvalidEMailAddress for the
// first entry of "to" that is not a valid address, or for a "to" without any address (x is then
// the whole value).
TDeliveryAddresses ReadDeliveryAddresses(const TMailJob& AMail);

// The addresses of a recipient entry (AEntry is the user's text), without display names and in
// lower case, as a run compares them to send one message per address; none when the entry is
// not one or more valid addresses (such an entry is skipped by a run). Never throws.
std::optional<QStringList> CvEntryAddresses(const QString& AEntry);
