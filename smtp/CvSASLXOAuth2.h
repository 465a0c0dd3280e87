#pragma once
// Defines TCvSASLXOAuth2: the XOAUTH2 mechanism of Google and Microsoft, whose one response is
// "user=" <user> %x01 "auth=Bearer " <token> %x01 %x01, and whose answer to the error challenge
// is the empty response. See TCvSASLOAuthBase for the rest and for where the token goes.

#include "smtp/CvSASLOAuthBase.h"

class TCvSASLXOAuth2 : public TCvSASLOAuthBase {
public:
    QString ServiceName() const override { return QStringLiteral("XOAUTH2"); }

protected:
    QByteArray InitialResponse() const override;
    QByteArray EmptyResponse() const override { return {}; }
};
