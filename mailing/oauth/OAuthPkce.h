#pragma once
// Proof Key for Code Exchange with the S256 method (RFC 7636): the verifier stays with the
// program until the token request, the challenge goes to the authorization endpoint. Also the
// random state of a sign-in. The verifier is a secret of the sign-in: never logged or shown.

#include <QByteArray>

struct TOAuthPkce {
    QByteArray Verifier;  // 43 characters of base64url (256 random bits)
    QByteArray Challenge; // BASE64URL(SHA256(Verifier)), no padding
};

// Throws ECvOSSLException when the random generator cannot deliver.
TOAuthPkce CvNewPkce();
QByteArray CvPkceChallenge(const QByteArray& AVerifier);
// ABytes random bytes as base64url without padding, for the state parameter. Throws as
// CvNewPkce.
QByteArray CvRandomUrlToken(int ABytes);
