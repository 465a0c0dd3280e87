#pragma once
// Message-IDs of sent messages: "<id@domain>" with an id of 128 random bits, so that no two
// messages share one and nobody can guess the next.
//
// The domain comes from an address the caller names (untrusted text); one that cannot stand
// in a Message-ID (RFC 5322, 3.6.4: a dot-atom or a domain literal) gives way to the local host
// name, and that to "localhost". Throws ECvOSSLException when no random bytes can be had.

#include <QString>

// The domain of AAddress (after its last "@") when it may stand in a Message-ID, else the local
// host name (or "localhost").
QString CvMessageIdDomain(const QString& AAddress);

// "<" 32 hexadecimal digits "@" ADomain ">"; ADomain must be one CvMessageIdDomain gave.
QString CvNewMessageId(const QString& ADomain);
