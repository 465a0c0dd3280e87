/*
 * Asks the system for the canonical form of this machine's host name and for the local end of a
 * socket as bracketed text. The name is looked up on the first call and shared by later ones,
 * while the address is read from the socket each time. A failure on either path gives an empty
 * string.
 */
#include "platform/CvLocalHost.h"

#include <arpa/inet.h>
#include <climits>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString LookUpCanonicalHostName()
{
    // One byte is held back from gethostname, so a name cut to fit still ends in zero.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return {};
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return {};
    // Copied before freeaddrinfo, which releases the name along with the list.
    QString canonical = found->ai_canonname ? QString::fromLatin1(found->ai_canonname) : QString();
    freeaddrinfo(found);
    return canonical;
}

} // namespace

QString CvCanonicalHostName()
{
    // A resolver that has to ask the network may take seconds; the name does not change while
    // the program runs.
    static const QString name = LookUpCanonicalHostName();
    // A failed lookup is kept as well: the empty name is returned from then on.
    return name;
}

QString CvLocalAddressLiteral(int ASocket)
{
    // Has room for either family; ss_family then tells which cast is valid.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (ASocket < 0 || getsockname(ASocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        if (inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text))
            return u'[' + QString::fromLatin1(text) + u']';
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text))
            return QStringLiteral("[IPv6:") + QString::fromLatin1(text) + u']';
    }
    return {};
}
