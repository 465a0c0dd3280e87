#pragma once
// The client side of a connection: where to connect, the connection settings handed to the
// handler, Connect.
//
// Connect() throws ECvAlreadyConnected "Already connected.", ECvHostRequired / ECvPortRequired
// (empty messages) before any network activity, and whatever the handler's Open() throws (the
// handler is closed then, and a managed one released). When ConnectTimeout() is not positive
// the handler is still given DefaultConnectTimeout, so a connect attempt never hangs for ever.

#include "platform/CvIOHandlerSocket.h"
#include "smtp/CvTCPConnection.h"

CV_DECLARE_EXCEPTION(ECvAlreadyConnected, ECvException)
CV_DECLARE_EXCEPTION(ECvHostRequired, ECvException)
CV_DECLARE_EXCEPTION(ECvPortRequired, ECvException)

class TCvTCPClientCustom : public TCvTCPConnection {
public:
    static constexpr int DefaultConnectTimeout = 30000;

    explicit TCvTCPClientCustom(TCvReplyClass AReplyClass = &TCvReplyRFC::Create);

    QString BoundIP() const { return FBoundIP; }
    void SetBoundIP(const QString& AValue);
    quint16 BoundPort() const { return FBoundPort; }
    void SetBoundPort(quint16 AValue);
    quint16 BoundPortMin() const { return FBoundPortMin; }
    void SetBoundPortMin(quint16 AValue);
    quint16 BoundPortMax() const { return FBoundPortMax; }
    void SetBoundPortMax(quint16 AValue);
    // Milliseconds; 0: the client's own limit, DefaultConnectTimeout.
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int AValue);
    QString Destination() const { return FDestination; }
    void SetDestination(const QString& AValue) { FDestination = AValue; }
    QString Host() const { return FHost; }
    virtual void SetHost(const QString& AValue);
    quint16 Port() const { return FPort; }
    virtual void SetPort(quint16 AValue);
    TCvIPVersion IPVersion() const { return FIPVersion; }
    virtual void SetIPVersion(TCvIPVersion AValue);
    // Milliseconds; -1 or 0: the connection's own bound on a whole reply. A positive value
    // replaces that bound: each reply must be complete this long after it began to be read.
    int ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(int AValue);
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

    void SetIOHandler(TCvIOHandler* AHandler) override;

    virtual void Connect();
    void Connect(const QString& AHost);
    void Connect(const QString& AHost, quint16 APort);

protected:
    virtual std::unique_ptr<TCvIOHandler> MakeDefaultIOHandler();

private:
    void PassSettings(TCvIOHandler& AHandler, int AConnectTimeout);
    void PassSocketSettings(TCvIOHandlerSocket& ASocket);
    void PassSocketSettingsToCurrent();

    QString FBoundIP;
    quint16 FBoundPort = 0;
    quint16 FBoundPortMax = 0;
    quint16 FBoundPortMin = 0;
    int FConnectTimeout = 0;
    QString FDestination;
    QString FHost;
    TCvIPVersion FIPVersion = Cv_IPv4;
    TCvNotifyEvent FOnConnected;
    QString FPassword;
    quint16 FPort = 0;
    int FReadTimeout = -1;
    QString FUsername;
    TCvReuseSocket FReuseSocket = rsOSDependent;
    bool FUseNagle = false;
    TCvSocketNotifyEvent FOnBeforeBind;
    TCvSocketNotifyEvent FOnAfterBind;
    TCvSocketNotifyEvent FOnSocketAllocated;
};
