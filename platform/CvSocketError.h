#pragma once
// Errors of the socket transport and the TLS layer, and the one place where error numbers of the
// operating system, of name resolution and of OpenSSL become message texts.
//
// Messages never carry data sent or received on the connection (and so never a password): only
// error numbers, the system's text for them and OpenSSL's own error strings.

#include "platform/CvException.h"

#include <QString>

struct ssl_st;

// "Socket Error # %d", a line break, and the system's text for the error number.
class ECvSocketError : public ECvException {
public:
    // AErrorCode is an errno value; the message is SocketErrorText of it.
    explicit ECvSocketError(int AErrorCode);
    ECvSocketError(int AErrorCode, const QString& AMsg);
    int LastError() const { return FLastError; }

private:
    int FLastError;
};

CV_DECLARE_EXCEPTION(ECvConnectTimeout, ECvException)
CV_DECLARE_EXCEPTION(ECvOSSLException, ECvException)
CV_DECLARE_EXCEPTION(ECvOSSLCouldNotLoadSSLLibrary, ECvOSSLException)
// The TLS handshake failed (also: the server's certificate did not pass verification).
CV_DECLARE_EXCEPTION(ECvOSSLConnectError, ECvOSSLException)
// The server's certificate did not pass verification; the message says why in words
// (CvCertificateRefusal).
CV_DECLARE_EXCEPTION(ECvOSSLCertificateError, ECvOSSLConnectError)
// Reading or writing over an established TLS session failed.
CV_DECLARE_EXCEPTION(ECvOSSLDataError, ECvOSSLException)
// Bytes arrived in clear where only a TLS handshake may follow (they could be forged replies).
CV_DECLARE_EXCEPTION(ECvOSSLUnexpectedPlaintext, ECvOSSLException)

namespace CvTransportErrors {

// "Socket Error # %d\n" + the system's text for errno AErrorCode.
QString SocketErrorText(int AErrorCode);
// The same form for a failed getaddrinfo (its EAI_* code and gai_strerror text).
QString ResolveErrorText(int AEaiCode);
// The texts of OpenSSL's error queue (which this empties), joined by "; ", with the reason a
// certificate was refused when ASSL is given and its verification failed. AFallback is used
// when OpenSSL left no text at all.
QString OpenSSLErrorText(const ssl_st* ASSL, const QString& AFallback);

[[noreturn]] void RaiseSocketError(int AErrorCode);
[[noreturn]] void RaiseResolveError(int AEaiCode);

} // namespace CvTransportErrors
