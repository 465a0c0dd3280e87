#pragma once
// This machine's name and address as a mail client introduces itself with them (EHLO).
// Nothing here throws.

#include <QString>

// The resolver's canonical name for this machine's host name (getaddrinfo with AI_CANONNAME),
// looked up once per process; empty when there is none. It need not be fully qualified.
QString CvCanonicalHostName();

// The local address of the connected socket ASocket as an address literal (RFC 5321, 4.1.3):
// "[192.0.2.1]" or "[IPv6:2001:db8::1]"; empty when it has none.
QString CvLocalAddressLiteral(int ASocket);
