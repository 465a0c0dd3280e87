#pragma once
// Defines TRouteSettings and TSmtpSettings: the route of a delivery and the SMTP server's
// settings, as plain values (never widgets), and the port's conversion from typed text.
// The password and the sign-in's secrets pass through here in clear, in memory only; no text
// made from these settings may carry them (CvWithoutSecrets gives a copy without them).

#include "mailing/oauth/OAuthSettings.h"
#include "platform/CvException.h"

#include <QString>

CV_DECLARE_EXCEPTION(ECvConvertError, ECvException)

struct TSmtpSettings {
    QString Host;
    quint16 Port = 587; // 0: none was given (the route cannot deliver)
    QString Username;
    QString Password;
    bool ExplicitTLS = true;
    TSmtpAuthentication Authentication = TSmtpAuthentication::Password;
    TOAuthSettings OAuth; // used with OAuth2 only; its secrets in memory only
    // The connection stays open for the next delivery of a run, for this many messages at most.
    bool ReuseConnection = true;
    int MessagesPerConnection = 100;
    bool operator==(const TSmtpSettings&) const = default;
};

// The route of a delivery: the system's mail program (through the Simple MAPI provider) or an
// SMTP server.
struct TRouteSettings {
    bool UseMapi = true;
    TSmtpSettings Smtp;
    bool operator==(const TRouteSettings&) const = default;
};

// AValue within the bounds of messages per connection (1 to 1000).
int CvMessagesPerConnection(int AValue);

// The port number of APortText (decimal, blanks around it ignored, from 1 to 65535); throws
// ECvConvertError "'<text>' is not a valid integer value" for anything else.
quint16 SmtpPortFromText(const QString& APortText);
// The same, 0 for a text that is no port.
quint16 SmtpPortOrZero(const QString& APortText);

// Why ARoute cannot deliver at all, before anything is tried (an SMTP route without a port);
// empty when it can.
QString CvRouteProblem(const TRouteSettings& ARoute);

// ARoute without the password, the client secret and the refresh token: what a record of the
// route (a run folder) may keep.
TRouteSettings CvWithoutSecrets(TRouteSettings ARoute);
