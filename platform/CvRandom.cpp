/*
 * Fills a zeroed buffer of the requested size from RAND_bytes and turns any result but 1 into an
 * exception.
 */
#include "platform/CvRandom.h"

#include "platform/CvSocketError.h"

#include <openssl/rand.h>

QByteArray CvRandomBytes(int ACount)
{
    QByteArray bytes(ACount, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), ACount) != 1)
        throw ECvOSSLException(CvTransportErrors::OpenSSLErrorText(
            nullptr, QStringLiteral("The random generator is not available.")));
    return bytes;
}
