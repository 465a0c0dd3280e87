#pragma once
// Defines TCvSASLOAuthBearer: OAUTHBEARER (RFC 7628). Its one response is the GS2 header
// "n,a=" <user> "," (RFC 5801: "," and "=" in the user written "=2C" and "=3D"), then %x01,
// "host=" <host> %x01 and "port=" <port> %x01 when known, "auth=Bearer " <token> %x01, and a
// closing %x01. Its answer to the error challenge is a single %x01 (RFC 7628).
// See TCvSASLOAuthBase for the rest and for where the token goes.

#include "smtp/CvSASLOAuthBase.h"

class TCvSASLOAuthBearer : public TCvSASLOAuthBase {
public:
    QString ServiceName() const override { return QStringLiteral("OAUTHBEARER"); }
    // The server the client connects to, as RFC 7628 lets the client tell; empty host or port 0
    // leaves it out.
    void SetServer(const QString& AHost, quint16 APort)
    {
        FHost = AHost;
        FPort = APort;
    }

protected:
    QByteArray InitialResponse() const override;
    QByteArray EmptyResponse() const override { return QByteArrayLiteral("\x01"); }

private:
    QString FHost;
    quint16 FPort = 0;
};
