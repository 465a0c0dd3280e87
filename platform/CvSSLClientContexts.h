#pragma once
// The OpenSSL client contexts and resumable sessions shared by every TLS session of the process.
// A context is made from the options and the trust files as they are at the call; while neither
// changes, later calls get the same context back (with its trusted roots already loaded).
// CvSharedClientContext throws ECvOSSLException when the options or files cannot be used and
// ECvOSSLCouldNotLoadSSLLibrary when OpenSSL cannot be set up.

#include "platform/CvSSLOptions.h"

#include <QByteArray>
#include <memory>

struct ssl_st;
struct ssl_ctx_st;

struct TCvSSLContextDeleter {
    void operator()(ssl_ctx_st* AContext) const noexcept;
};
using TCvSSLContextPtr = std::unique_ptr<ssl_ctx_st, TCvSSLContextDeleter>;

TCvSSLContextPtr CvSharedClientContext(const TCvSSLOptions& AOptions);

// Offers ASSL, made from the shared context, the session a verified handshake with APeer (the
// host name or address it verifies, and the port) left behind, if any, and keeps the sessions
// ASSL's own handshake yields under APeer. APeer must outlive ASSL.
void CvResumeSession(ssl_st* ASSL, const QByteArray* APeer);
