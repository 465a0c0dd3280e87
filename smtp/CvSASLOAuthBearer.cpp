#include "smtp/CvSASLOAuthBearer.h"

namespace {

// The saslname of RFC 5801: the two characters the GS2 header uses as separators escaped.
QByteArray SaslName(const QString& AUser)
{
    QByteArray Name = AUser.toUtf8();
    Name.replace("=", "=3D");
    Name.replace(",", "=2C");
    return Name;
}

} // namespace

QByteArray TCvSASLOAuthBearer::InitialResponse() const
{
    QByteArray Response = "n,a=" + SaslName(User()) + ",\x01";
    if (!FHost.isEmpty())
        Response += "host=" + FHost.toUtf8() + "\x01";
    if (FPort != 0)
        Response += "port=" + QByteArray::number(FPort) + "\x01";
    return Response + "auth=Bearer " + AccessToken().toUtf8() + "\x01\x01";
}
