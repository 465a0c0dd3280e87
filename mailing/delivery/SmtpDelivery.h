#pragma once
// Defines DeliverViaSmtp.
// The SMTP route of a delivery: one MailJob with its body lines, sent to the MailJob's "to"
// entry through an SMTP server, with a fresh client, TLS handler and message for each call
// (the run's deliverer keeps connections: SmtpDeliverer.h).
//
// The settings are plain values as the Settings tab holds them. With ExplicitTLS the connection
// is upgraded by STARTTLS before the login and the mail transaction; the server's certificate
// must chain to a root the system trusts and be issued for Host, and neither the user name nor
// the password leaves before that. Without it, a password given travels in clear (the user's
// choice of plain SMTP with a login). The password goes to the SMTP client and nowhere else: no
// error text carries it.
// With OAuth 2.0 the login is XOAUTH2 when the server offers it, else OAUTHBEARER, with the user
// name and an access token (CvOAuthAccessToken: refreshed before the connection when missing or
// about to expire; ECvOAuthTokenError makes a fatal outcome such as "Sign in again: ..."). The
// refresh token, client secret and access token appear in no error text either.
//
// Errors: port 0 (none given) throws ECvConvertError ("'0' is not a valid integer value")
// before anything is connected. A sender or "to"
// entry that is not a valid address (ReadDeliveryAddresses) fails with "'x' is not a valid
// e-mail address", also before anything is connected. Every other failure (connection, TLS,
// login, transaction) is an outcome with its reason (CvOutcomeOfError): Failed, Unknown when the
// connection broke after the message had left, Aborted when the thread's cancellation
// (CvCancellation.h) ended it. Once the server has accepted the message (250 to the final "."),
// the delivery counts as done even when the closing QUIT fails.

#include "mailing/delivery/DeliveryOutcome.h"
#include "mailing/job/MailJob.h"
#include "mailing/job/RouteSettings.h"
#include "platform/CvException.h"

#include <QString>
#include <QStringList>

TDeliveryOutcome DeliverViaSmtp(const TSmtpSettings& ASettings, const TMailJob& AMail,
                                const QStringList& ABody);
