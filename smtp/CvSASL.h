#pragma once
// A SASL mechanism as the SMTP login drives it: the client sends "AUTH <ServiceName>", then
// answers every 334 challenge with what the mechanism returns, until 235 (success) or any
// other reply (failure). Challenges come from the server and are untrusted; responses may hold
// secrets and are only ever written to the connection. The mechanisms shipped are the OAuth 2.0
// bearer token ones (CvSASLXOAuth2.h, CvSASLOAuthBearer.h).

#include "platform/CvException.h"

#include <QByteArray>
#include <QString>

CV_DECLARE_EXCEPTION(ECvSASLException, ECvException)
CV_DECLARE_EXCEPTION(ECvSASLMechNeeded, ECvSASLException)
CV_DECLARE_EXCEPTION(ECvSASLNotSupported, ECvSASLException)
CV_DECLARE_EXCEPTION(ECvSASLNotReady, ECvSASLException)

class TCvSASL {
public:
    virtual ~TCvSASL() = default;

    // The mechanism's registered name, as servers announce it ("PLAIN", "CRAM-MD5").
    virtual QString ServiceName() const = 0;
    // Whether the mechanism has what it needs (credentials, ...) to start.
    virtual bool IsReadyToStart() { return true; }
    // The answer to the first challenge (decoded bytes; often empty).
    virtual QByteArray StartAuthenticate(const QByteArray& AChallenge) = 0;
    // The answer to every later challenge.
    virtual QByteArray ContinueAuthenticate(const QByteArray& AChallenge) = 0;
    // Called once the exchange is over, successful or not.
    virtual void FinishAuthenticate() noexcept {}
    // After a refused exchange: what the server said about the refusal within the exchange (an
    // error challenge), as one line for the error text, cleaned of control characters and
    // secrets; empty when it said nothing there. Kept until the next StartAuthenticate.
    virtual QString FailureDetail() const { return {}; }
};
