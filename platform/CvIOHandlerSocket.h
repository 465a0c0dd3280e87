#pragma once
// The plain TCP transport: a blocking client connection over a POSIX socket.
//
// Open() resolves Host() with getaddrinfo (an address literal is used as it is; IPv4 unless
// IPVersion() is Cv_IPv6) and connects to Port(), giving up after ConnectTimeout() milliseconds,
// or DefaultConnectTimeout when that is not positive (ECvConnectTimeout "Connect timed out.").
// Socket failures throw ECvSocketError. Reads wait at most ReadTimeout() for data when that is
// positive, or until the read deadline (ECvReadTimeout); a send that cannot progress gives up after
// OperationTimeoutMs(). A send error closes the handler. Writes never raise SIGPIPE
// (MSG_NOSIGNAL), so a peer that went away shows up as an error, not as a killed program.
//
// TCP_NODELAY is on unless UseNagle() is set before Open(): every command and every block of
// message data is handed to the socket in one piece, so nothing is gained by holding back a
// short write until the peer acknowledges the last one (which a peer delaying its
// acknowledgements answers some 40 ms later). The other direction has the same stall when the
// server keeps Nagle's algorithm on: a TLS server sends its session ticket and then the reply
// to the first command, and holds the reply until the ticket is acknowledged. So while waiting
// for input the socket acknowledges what arrives at once (TCP_QUICKACK) instead of waiting for
// data of its own to carry the acknowledgement.
//
// Everything received is untrusted; the line reader of TCvIOHandler bounds what it keeps.

#include "platform/CvIOHandler.h"
#include "platform/CvSocketHandle.h"

#include <functional>

enum TCvIPVersion { Cv_IPv4, Cv_IPv6 };
enum TCvReuseSocket { rsOSDependent, rsTrue, rsFalse };
using TCvSocketNotifyEvent = std::function<void()>;

class TCvIOHandlerSocket : public TCvIOHandler {
public:
    // How long a TLS handshake, a single send or receive inside a TLS session, or a stuck send
    // may take when ReadTimeout() is not positive.
    static constexpr int DefaultOperationTimeout = 30000;
    // How long a connect may take when ConnectTimeout() is not positive.
    static constexpr int DefaultConnectTimeout = 30000;

    TCvIOHandlerSocket();
    ~TCvIOHandlerSocket() override;

    QString BoundIP() const { return FBoundIP; }
    void SetBoundIP(const QString& AValue) { FBoundIP = AValue; }
    quint16 BoundPort() const { return FBoundPort; }
    void SetBoundPort(quint16 AValue) { FBoundPort = AValue; }
    quint16 BoundPortMin() const { return FBoundPortMin; }
    void SetBoundPortMin(quint16 AValue) { FBoundPortMin = AValue; }
    quint16 BoundPortMax() const { return FBoundPortMax; }
    void SetBoundPortMax(quint16 AValue) { FBoundPortMax = AValue; }
    TCvIPVersion IPVersion() const { return FIPVersion; }
    void SetIPVersion(TCvIPVersion AValue) { FIPVersion = AValue; }
    TCvReuseSocket ReuseSocket() const { return FReuseSocket; }
    void SetReuseSocket(TCvReuseSocket AValue) { FReuseSocket = AValue; }
    bool UseNagle() const { return FUseNagle; }
    void SetUseNagle(bool AValue) { FUseNagle = AValue; }
    void SetOnBeforeBind(TCvSocketNotifyEvent AEvent) { FOnBeforeBind = std::move(AEvent); }
    void SetOnAfterBind(TCvSocketNotifyEvent AEvent) { FOnAfterBind = std::move(AEvent); }
    void SetOnSocketAllocated(TCvSocketNotifyEvent AEvent)
    {
        FOnSocketAllocated = std::move(AEvent);
    }

    // ReadTimeout() when positive, else DefaultOperationTimeout.
    int OperationTimeoutMs() const;
    // ConnectTimeout() when positive, else DefaultConnectTimeout.
    int ConnectTimeoutMs() const;

    // The machine's host name as the socket layer reports it (gethostname); empty when unknown.
    static QString LocalHostName();
    // The connection's local address as an address literal ("[127.0.0.1]", "[IPv6:::1]");
    // empty when not connected.
    QString LocalAddressLiteral() const;

protected:
    void DoOpen() override;
    void DoClose() noexcept override;
    void WriteDirect(const char* AData, qsizetype ALength) override;
    qsizetype ReadFromSource(char* AData, qsizetype AMax, const TCvDeadline& ADeadline) override;
    bool PeerClosed() override;

    // The connected socket, for a TLS layer on top.
    const TCvSocketHandle& Socket() const { return FSocket; }
    // Whether bytes have arrived on the socket that nobody read yet (without waiting).
    bool SocketHasPendingInput() const;
    // Waits for input until ADeadline; false when it passed first. What arrives meanwhile is
    // acknowledged at once (see the note on TCP_NODELAY above).
    bool WaitForInput(const TCvDeadline& ADeadline) const;
    // Closes the handler and throws ECvSocketError for AErrorCode.
    [[noreturn]] void FailWithSocketError(int AErrorCode);

private:
    bool TryConnect(const struct addrinfo& AAddress, const TCvDeadline& ADeadline, int& VError);
    void PrepareSocket(const struct addrinfo& AAddress);
    void BindLocal(int AFamily);
    bool BindTo(int AFamily, quint16 APort);
    void SendAll(const char* AData, qsizetype ALength);

    TCvSocketHandle FSocket;
    QString FBoundIP;
    quint16 FBoundPort = 0;
    quint16 FBoundPortMin = 0;
    quint16 FBoundPortMax = 0;
    TCvIPVersion FIPVersion = Cv_IPv4;
    TCvReuseSocket FReuseSocket = rsOSDependent;
    bool FUseNagle = false;
    TCvSocketNotifyEvent FOnBeforeBind;
    TCvSocketNotifyEvent FOnAfterBind;
    TCvSocketNotifyEvent FOnSocketAllocated;
};
