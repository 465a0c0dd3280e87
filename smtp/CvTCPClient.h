#pragma once
// Defines TCvTCPClientCustom.
// The client side of a connection: where to connect, the connection settings handed to the
// handler, Connect.
//
// Host, port, destination and the time-outs are held by the client's handler alone: the client
// always has one (its own socket handler until another is set), its accessors read and write that
// handler, and a handler set in its place takes the values over.
//
// Connect() throws ECvAlreadyConnected "Already connected.", ECvHostRequired / ECvPortRequired
// (empty messages) before any network activity, and whatever the handler's Open() throws (the
// handler is closed then). When ConnectTimeout() is not positive the socket handler gives up
// after its DefaultConnectTimeout, so a connect attempt never hangs for ever.

#include "platform/CvIOHandlerSocket.h"
#include "smtp/CvTCPConnection.h"

CV_DECLARE_EXCEPTION(ECvAlreadyConnected, ECvException)
CV_DECLARE_EXCEPTION(ECvHostRequired, ECvException)
CV_DECLARE_EXCEPTION(ECvPortRequired, ECvException)

class TCvTCPClientCustom : public TCvTCPConnection {
public:
    explicit TCvTCPClientCustom(TCvReplyClass AReplyClass = &TCvReplyRFC::Create);

    QString BoundIP() const { return FBoundIP; }
    void SetBoundIP(const QString& AValue);
    quint16 BoundPort() const { return FBoundPort; }
    void SetBoundPort(quint16 AValue);
    quint16 BoundPortMin() const { return FBoundPortMin; }
    void SetBoundPortMin(quint16 AValue);
    quint16 BoundPortMax() const { return FBoundPortMax; }
    void SetBoundPortMax(quint16 AValue);
    // Milliseconds; 0: the socket handler's own limit (TCvIOHandlerSocket::DefaultConnectTimeout).
    int ConnectTimeout() const { return IOHandler()->ConnectTimeout(); }
    void SetConnectTimeout(int AValue) { IOHandler()->SetConnectTimeout(AValue); }
    // "host:port"; sets Host() and Port() as well (see TCvIOHandler::SetDestination).
    QString Destination() const { return IOHandler()->Destination(); }
    void SetDestination(const QString& AValue) { IOHandler()->SetDestination(AValue); }
    QString Host() const { return IOHandler()->Host(); }
    virtual void SetHost(const QString& AValue) { IOHandler()->SetHost(AValue); }
    quint16 Port() const { return IOHandler()->Port(); }
    virtual void SetPort(quint16 AValue) { IOHandler()->SetPort(AValue); }
    TCvIPVersion IPVersion() const { return FIPVersion; }
    virtual void SetIPVersion(TCvIPVersion AValue);
    // Milliseconds; -1 or 0: the connection's own bound on a whole reply. A positive value
    // replaces that bound: each reply must be complete this long after it began to be read.
    int ReadTimeout() const { return IOHandler()->ReadTimeout(); }
    void SetReadTimeout(int AValue) { IOHandler()->SetReadTimeout(AValue); }
    TCvReuseSocket ReuseSocket() const { return FReuseSocket; }
    void SetReuseSocket(TCvReuseSocket AValue);
    // False (the default): TCP_NODELAY on the socket (see TCvIOHandlerSocket).
    bool UseNagle() const { return FUseNagle; }
    void SetUseNagle(bool AValue);
    void SetOnConnected(TCvNotifyEvent AEvent) { FOnConnected = std::move(AEvent); }
    void SetOnBeforeBind(TCvSocketNotifyEvent AEvent);
    void SetOnAfterBind(TCvSocketNotifyEvent AEvent);
    void SetOnSocketAllocated(TCvSocketNotifyEvent AEvent);

    // Credentials for the protocols that log in; never logged or put into messages.
    QString Username() const { return FUsername; }
    void SetUsername(const QString& AValue) { FUsername = AValue; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString& AValue) { FPassword = AValue; }

    // AHandler takes over host, port, destination and time-outs from the current handler;
    // nullptr puts a new socket handler of the client's own in its place.
    void SetIOHandler(TCvIOHandler* AHandler) override;

    virtual void Connect();
    void Connect(const QString& AHost);
    void Connect(const QString& AHost, quint16 APort);

protected:
    virtual std::unique_ptr<TCvIOHandler> MakeDefaultIOHandler();

private:
    void HandOver(const TCvIOHandler& AFrom, TCvIOHandler& ATo);
    void PassSocketSettings(TCvIOHandlerSocket& ASocket);
    void PassSocketSettingsToCurrent();

    QString FBoundIP;
    quint16 FBoundPort = 0;
    quint16 FBoundPortMax = 0;
    quint16 FBoundPortMin = 0;
    TCvIPVersion FIPVersion = Cv_IPv4;
    TCvNotifyEvent FOnConnected;
    QString FPassword;
    QString FUsername;
    TCvReuseSocket FReuseSocket = rsOSDependent;
    bool FUseNagle = false;
    TCvSocketNotifyEvent FOnBeforeBind;
    TCvSocketNotifyEvent FOnAfterBind;
    TCvSocketNotifyEvent FOnSocketAllocated;
};
