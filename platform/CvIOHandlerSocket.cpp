/*
 * Connects, sends and receives over a non-blocking TCP socket, waiting by poll up to a deadline.
 * Opening resolves the host and tries its addresses in turn, each on a new socket whose options
 * and local binding are set before the connect. Writing first probes the peer with a receive,
 * whose bytes go to the base class's input, then loops until all is sent. FSocket is shared by
 * these steps: a failed open leaves it reset, and errors in the send and receive loops close the
 * handler before throwing.
 */
#include "platform/CvIOHandlerSocket.h"

#include "platform/CvLocalHost.h"
#include "platform/CvSocketError.h"

#include <cerrno>
#include <climits>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TAddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

TAddressList Resolve(const QString& AHost, quint16 APort, int AFamily, int AFlags)
{
    addrinfo hints{};
    hints.ai_family = AFamily;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AFlags;
    addrinfo* found = nullptr;
    const QByteArray host = AHost.toUtf8();
    const QByteArray port = QByteArray::number(APort);
    // An empty host becomes a null node: with AI_PASSIVE that means the wildcard address, without
    // it the loopback address.
    const int result =
        getaddrinfo(host.isEmpty() ? nullptr : host.constData(), port.constData(), &hints, &found);
    if (result != 0)
        CvTransportErrors::RaiseResolveError(result);
    return TAddressList(found, &freeaddrinfo);
}

int FamilyOf(TCvIPVersion AVersion)
{
    return AVersion == Cv_IPv6 ? AF_INET6 : AF_INET;
}

void SetIntOption(int ASocket, int ALevel, int AName, int AValue)
{
    if (setsockopt(ASocket, ALevel, AName, &AValue, sizeof AValue) != 0)
        CvTransportErrors::RaiseSocketError(errno);
}

int PendingSocketError(int ASocket)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(ASocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

} // namespace

TCvIOHandlerSocket::TCvIOHandlerSocket() = default;

TCvIOHandlerSocket::~TCvIOHandlerSocket() = default;

int TCvIOHandlerSocket::OperationTimeoutMs() const
{
    return ReadTimeout() > 0 ? ReadTimeout() : DefaultOperationTimeout;
}

int TCvIOHandlerSocket::ConnectTimeoutMs() const
{
    return ConnectTimeout() > 0 ? ConnectTimeout() : DefaultConnectTimeout;
}

QString TCvIOHandlerSocket::LocalHostName()
{
    // gethostname need not terminate a name it cuts off; the zeroed array with its last byte held
    // back keeps a terminator.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

QString TCvIOHandlerSocket::LocalAddressLiteral() const
{
    return CvLocalAddressLiteral(FSocket.Get());
}

void TCvIOHandlerSocket::DoOpen()
{
    FSocket.Reset();
    const TAddressList addresses = Resolve(Host(), Port(), FamilyOf(FIPVersion), 0);
    const TCvDeadline deadline = TCvDeadline::After(ConnectTimeoutMs());
    int error = ECONNREFUSED;
    try {
        for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
            // One deadline covers all addresses: if the first takes 10 of 30 seconds to fail, 20
            // remain for the rest. A refusal moves on to the next address; a timeout or setup
            // failure ends the open.
            if (TryConnect(*a, deadline, error))
                return;
        }
    } catch (...) {
        FSocket.Reset();
        throw;
    }
    FSocket.Reset();
    CvTransportErrors::RaiseSocketError(error);
}

bool TCvIOHandlerSocket::TryConnect(const addrinfo& AAddress, const TCvDeadline& ADeadline,
                                    int& VError)
{
    PrepareSocket(AAddress);
    if (::connect(FSocket.Get(), AAddress.ai_addr, AAddress.ai_addrlen) == 0)
        return true;
    // Either code leaves the connect running in the background, so it is waited for, not repeated.
    if (errno != EINPROGRESS && errno != EINTR) {
        VError = errno;
        return false;
    }
    if (!FSocket.WaitFor(POLLOUT, ADeadline))
        throw ECvConnectTimeout(QStringLiteral("Connect timed out."));
    // POLLOUT also reports a connect that failed; SO_ERROR tells the two apart, 0 meaning
    // connected.
    VError = PendingSocketError(FSocket.Get());
    return VError == 0;
}

void TCvIOHandlerSocket::PrepareSocket(const addrinfo& AAddress)
{
    FSocket.Reset(::socket(AAddress.ai_family, AAddress.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           AAddress.ai_protocol));
    if (!FSocket.Valid())
        CvTransportErrors::RaiseSocketError(errno);
    if (FOnSocketAllocated)
        FOnSocketAllocated();
    if (FReuseSocket == rsTrue)
        SetIntOption(FSocket.Get(), SOL_SOCKET, SO_REUSEADDR, 1);
    if (!FUseNagle)
        SetIntOption(FSocket.Get(), IPPROTO_TCP, TCP_NODELAY, 1);
    if (!FBoundIP.isEmpty() || FBoundPort != 0 || FBoundPortMin != 0 || FBoundPortMax != 0)
        BindLocal(AAddress.ai_family);
}

void TCvIOHandlerSocket::BindLocal(int AFamily)
{
    if (FOnBeforeBind)
        FOnBeforeBind();
    bool bound = false;
    // A fixed port wins over the range. Without a usable range port 0 is bound and the system
    // picks one; with 5000 to 5002 the first that binds is taken.
    if (FBoundPort != 0 || FBoundPortMax < FBoundPortMin || FBoundPortMax == 0) {
        bound = BindTo(AFamily, FBoundPort);
    } else {
        // The counter is wider than 16 bits so that a maximum of 65535 ends the loop instead of
        // wrapping to 0.
        for (uint port = FBoundPortMin; port <= FBoundPortMax && !bound; ++port)
            bound = BindTo(AFamily, quint16(port));
    }
    if (!bound)
        CvTransportErrors::RaiseSocketError(errno);
    if (FOnAfterBind)
        FOnAfterBind();
}

bool TCvIOHandlerSocket::BindTo(int AFamily, quint16 APort)
{
    // AI_NUMERICHOST rules out a name lookup: text that is no address literal of this family
    // throws from Resolve.
    const TAddressList local =
        Resolve(FBoundIP, APort, AFamily, AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV);
    return ::bind(FSocket.Get(), local->ai_addr, local->ai_addrlen) == 0;
}

void TCvIOHandlerSocket::DoClose() noexcept
{
    FSocket.Reset();
}

void TCvIOHandlerSocket::FailWithSocketError(int AErrorCode)
{
    Close();
    CvTransportErrors::RaiseSocketError(AErrorCode);
}

void TCvIOHandlerSocket::WriteDirect(const char* AData, qsizetype ALength)
{
    // Sending to a peer that has closed may still succeed locally, so the close is looked for
    // first.
    if (PeerClosed())
        throw ECvConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
    SendAll(AData, ALength);
}

void TCvIOHandlerSocket::SendAll(const char* AData, qsizetype ALength)
{
    while (ALength > 0) {
        const ssize_t sent = ::send(FSocket.Get(), AData, size_t(ALength), MSG_NOSIGNAL);
        if (sent > 0) {
            AData += sent;
            ALength -= sent;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            FailWithSocketError(errno);
        // The timeout starts anew at each wait, so it limits a stall, not the length of the whole
        // send.
        if (!FSocket.WaitFor(POLLOUT, TCvDeadline::After(OperationTimeoutMs())))
            FailWithSocketError(ETIMEDOUT);
    }
}

qsizetype TCvIOHandlerSocket::ReadFromSource(char* AData, qsizetype AMax,
                                             const TCvDeadline& ADeadline)
{
    // A false wake-up or an interrupting signal goes back to waiting under the same deadline. For
    // a positive AMax, a result of 0 means the peer closed its side.
    for (;;) {
        if (!WaitForInput(ADeadline))
            throw ECvReadTimeout(QStringLiteral("Read timed out."));
        const ssize_t received = ::recv(FSocket.Get(), AData, size_t(AMax), 0);
        if (received >= 0)
            return received;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            FailWithSocketError(errno);
    }
}

bool TCvIOHandlerSocket::PeerClosed()
{
    if (!FSocket.Valid())
        return true;
    char chunk[4096];
    const ssize_t received = ::recv(FSocket.Get(), chunk, sizeof chunk, MSG_DONTWAIT);
    // The receive took these bytes off the socket, so they must be kept for later reads.
    if (received > 0) {
        AppendInput(chunk, received);
        return false;
    }
    if (received == 0)
        return true;
    return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

bool TCvIOHandlerSocket::WaitForInput(const TCvDeadline& ADeadline) const
{
    // Linux leaves quick-acknowledgement mode by itself once this side sends soon after it
    // received, so it is asked for again before every wait; a failure only costs speed.
    const int on = 1;
    ::setsockopt(FSocket.Get(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    return FSocket.WaitFor(POLLIN, ADeadline);
}

bool TCvIOHandlerSocket::SocketHasPendingInput() const
{
    char probe;
    // MSG_PEEK leaves the byte for the next read; a closed peer and an error both give false.
    return ::recv(FSocket.Get(), &probe, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}
