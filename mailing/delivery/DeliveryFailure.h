#pragma once
// The one place where an error raised during a delivery becomes an outcome: its reason text and
// whether it will fail every following recipient too.
//
// Reasons: a refused SMTP reply reads "<code> <enhanced code> <text>" ("535 5.7.8 Authentication
// credentials invalid"), every other error its own message, on one line. Fatal: authentication
// refused (530, 534, 535, or enhanced code x.7.8), a 421 reply, a sending limit (enhanced code
// 4.7.x or 5.7.x whose text speaks of a rate, limit or quota; 452 4.5.3), TLS and certificate
// failures, a failed login exchange, no OAuth 2.0 access token ("Sign in again: ..."), a server
// that cannot be reached (refused, unreachable, unknown host, timed out, silent), a Sender that is
// not a valid address and a message larger than the server accepts. A failure that belongs to one
// recipient (550 5.1.1, 553, a refused address, a recipient entry that is not a valid address) is
// not fatal. A reply 450, 451 or 452 that is not fatal (greylisting, a full mailbox, a server
// busy with this message) gives Deferred: the run tries that recipient again later. ECvCancelled
// gives Aborted, ECvSMTPOutcomeUnknown Unknown.

#include "mailing/delivery/DeliveryOutcome.h"

#include <exception>

TDeliveryOutcome CvOutcomeOfError(const std::exception& AError);

// Whether an SMTP reply (its code, its enhanced code as "5.7.8" or empty, its text) says that
// every further message will be refused as well.
bool CvIsFatalReply(int ACode, const QString& AEnhancedCode, const QString& AText);

// Whether a refused reply that is not fatal is one to try again later (450, 451, 452).
bool CvIsDeferringReply(int ACode);

// Whether a failed delivery was refused for good for its recipient, so that trying again cannot
// help: a 5xx reply (on RCPT or DATA) that is not one of the fatal replies above (those are the
// account's or the server's, and pass once mended), or a recipient entry that is no valid
// address. Replies in 4xx, connection, TLS and time-out failures and the mail program's own
// failures can pass. AOutcome's reason is read as the journal keeps it ("550 5.1.1 ...").
bool CvIsPermanentRefusal(const TDeliveryOutcome& AOutcome);
