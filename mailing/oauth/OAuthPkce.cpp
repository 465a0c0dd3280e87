#include "mailing/oauth/OAuthPkce.h"

#include "platform/CvRandom.h"

#include <QCryptographicHash>

namespace {

QByteArray Base64Url(const QByteArray& ABytes)
{
    return ABytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

QByteArray CvRandomUrlToken(int ABytes)
{
    return Base64Url(CvRandomBytes(ABytes));
}

QByteArray CvPkceChallenge(const QByteArray& AVerifier)
{
    return Base64Url(QCryptographicHash::hash(AVerifier, QCryptographicHash::Sha256));
}

TOAuthPkce CvNewPkce()
{
    TOAuthPkce Result;
    Result.Verifier = CvRandomUrlToken(32);
    Result.Challenge = CvPkceChallenge(Result.Verifier);
    return Result;
}
