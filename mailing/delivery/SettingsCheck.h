#pragma once
// Checking the route's settings without sending a mail: for SMTP the connection, the greeting,
// EHLO, STARTTLS and the login as a delivery does them, then QUIT; for the system's mail
// program whether it exists. Blocks: run it off the window's thread. The thread's cancellation
// (CvCancellation.h) ends it at once. Never throws.
//
// The lines say what was found, one fact each, for the user to read: the greeting, the TLS
// protocol and the certificate's subject, whether the login was accepted, or the failure with
// its reason. The password is never in them.

#include "mailing/delivery/Deliverer.h"

#include <QStringList>

struct TSettingsCheck {
    bool Works = false;
    QStringList Lines;
};

// AProgramPaths: where the mail program may be, the first executable one counting.
TSettingsCheck CvCheckSettings(const TRouteSettings& ARoute, const QStringList& AProgramPaths);
