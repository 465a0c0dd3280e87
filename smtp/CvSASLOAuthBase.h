#pragma once
// Defines TCvSASLOAuthBase: what the OAuth 2.0 bearer token mechanisms (XOAUTH2, OAUTHBEARER of
// RFC 7628) share: the identity and the access token they send in their one response, and the
// error challenge a server sends instead of refusing at once. That challenge is base64 JSON
// such as {"status":"invalid_token","scope":"..."} (RFC 7628); the client answers
// it with the mechanism's empty response, the server then gives its final refusal, and
// FailureDetail reports the JSON's status and scope with it.
//
// Secrets: the access token passes through here in clear, in memory only; it is only ever
// written to the connection, and FailureDetail never shows it. The challenge is untrusted.

#include "smtp/CvSASL.h"

class TCvSASLOAuthBase : public TCvSASL {
public:
    void SetUser(const QString& AUser) { FUser = AUser; }
    const QString& User() const { return FUser; }
    void SetAccessToken(const QString& AToken) { FAccessToken = AToken; }
    const QString& AccessToken() const { return FAccessToken; }

    bool IsReadyToStart() override { return !FUser.isEmpty() && !FAccessToken.isEmpty(); }
    QByteArray StartAuthenticate(const QByteArray& AChallenge) override;
    // The first challenge after the response is the error challenge: answered with
    // EmptyResponse. A server that asks again is answered with "*", which cancels the exchange
    // (RFC 4954 section 4).
    QByteArray ContinueAuthenticate(const QByteArray& AChallenge) override;
    // "(OAuth error: status <status>, scope <scope>)" (each part only when the JSON has it).
    QString FailureDetail() const override { return FFailureDetail; }

protected:
    // The client's one response, with identity and token.
    virtual QByteArray InitialResponse() const = 0;
    // The mechanism's answer to the error challenge.
    virtual QByteArray EmptyResponse() const = 0;

private:
    QString ReadErrorChallenge(const QByteArray& AChallenge) const;

    QString FUser;
    QString FAccessToken;
    QString FFailureDetail;
    int FChallengesAfterResponse = 0;
};
