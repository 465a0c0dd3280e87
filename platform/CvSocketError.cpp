/*
 * Builds the message texts for failed system calls, name resolution and OpenSSL, and throws the
 * socket exceptions that carry them. The Raise functions put the number into the exception, and
 * the text functions can also be used alone.
 */
#include "platform/CvSocketError.h"

#include <QStringList>
#include <cstring>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

QString SystemErrorString(int AErrorCode)
{
    char buffer[256] = {};
    // GNU strerror_r returns the text, which may or may not live in buffer.
    return QString::fromLocal8Bit(strerror_r(AErrorCode, buffer, sizeof buffer));
}

QString NumberedText(int ACode, const QString& AText)
{
    // The text goes in last, so a percent sign inside it is not taken for a placeholder. Code 5
    // with text "abc" gives "Socket Error # 5", a line break and "abc".
    return QStringLiteral("Socket Error # %1\n%2").arg(ACode).arg(AText);
}

} // namespace

ECvSocketError::ECvSocketError(int AErrorCode)
    : ECvSocketError(AErrorCode, CvTransportErrors::SocketErrorText(AErrorCode))
{
}

ECvSocketError::ECvSocketError(int AErrorCode, const QString& AMsg)
    : ECvException(AMsg), FLastError(AErrorCode)
{
}

namespace CvTransportErrors {

QString SocketErrorText(int AErrorCode)
{
    return NumberedText(AErrorCode, SystemErrorString(AErrorCode));
}

QString ResolveErrorText(int AEaiCode)
{
    return NumberedText(AEaiCode, QString::fromLocal8Bit(gai_strerror(AEaiCode)));
}

QString OpenSSLErrorText(const ssl_st* ASSL, const QString& AFallback)
{
    QStringList parts;
    // Each call removes one entry from the calling thread's queue, so old errors do not show up in
    // the text of a later failure.
    while (const unsigned long code = ERR_get_error()) {
        char text[256] = {};
        ERR_error_string_n(code, text, sizeof text);
        parts << QString::fromLatin1(text);
    }
    if (ASSL) {
        const long verify = SSL_get_verify_result(ASSL);
        if (verify != X509_V_OK)
            parts << QStringLiteral("certificate refused: %1")
                         .arg(QString::fromLatin1(X509_verify_cert_error_string(verify)));
    }
    return parts.isEmpty() ? AFallback : parts.join(QStringLiteral("; "));
}

void RaiseSocketError(int AErrorCode)
{
    throw ECvSocketError(AErrorCode);
}

void RaiseResolveError(int AEaiCode)
{
    // EAI_SYSTEM means the cause is in errno, so no other call may change errno between
    // getaddrinfo and this function.
    if (AEaiCode == EAI_SYSTEM)
        throw ECvSocketError(errno);
    throw ECvSocketError(AEaiCode, ResolveErrorText(AEaiCode));
}

} // namespace CvTransportErrors
