#pragma once
// The words for a server certificate that did not verify, from an OpenSSL client session whose
// handshake failed.
//
// Untrusted input: the names and the subject come from the server's certificate; they are shown
// as plain text only, control characters replaced and each name shortened, and there are at
// most a few of them. Never throws.

#include <QString>

struct ssl_st;
struct x509_st;

// Empty when the session's certificate verification did not fail. For a certificate that does
// not name AHost: "The server's certificate is for <names>, not <AHost>" (its DNS and IP
// entries, else its common name); for any other reason: "The server's certificate is not
// trusted: <OpenSSL's reason> (<subject>)".
QString CvCertificateRefusal(const ssl_st* ASSL, const QString& AHost);

// The certificate's subject in the one-line RFC 2253 form ("CN=mail.example.org"), UTF-8
// letters kept and control characters escaped; empty when it cannot be printed.
QString CvCertificateSubject(const x509_st* ACertificate);
