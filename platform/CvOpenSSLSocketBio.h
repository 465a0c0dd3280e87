#pragma once
// An OpenSSL BIO over a non-blocking socket that sends with MSG_NOSIGNAL, so that writing to a
// peer that went away gives an error instead of SIGPIPE. The BIO does not own the descriptor.
// Would-block conditions are reported as BIO retries (SSL_ERROR_WANT_READ / WANT_WRITE).

#include <openssl/bio.h>

// A new BIO for ADescriptor, or nullptr when OpenSSL cannot make one.
BIO* CvNewSocketBio(int ADescriptor);
