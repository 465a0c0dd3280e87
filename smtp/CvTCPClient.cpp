#include "smtp/CvTCPClient.h"

TCvTCPClientCustom::TCvTCPClientCustom(TCvReplyClass AReplyClass) : TCvTCPConnection(AReplyClass) {}

void TCvTCPClientCustom::SetBoundIP(const QString& AValue)
{
    FBoundIP = AValue;
    PassSocketSettingsToCurrent();
}

void TCvTCPClientCustom::SetBoundPort(quint16 AValue)
{
    FBoundPort = AValue;
    PassSocketSettingsToCurrent();
}

void TCvTCPClientCustom::SetBoundPortMin(quint16 AValue)
{
    FBoundPortMin = AValue;
    PassSocketSettingsToCurrent();
}

void TCvTCPClientCustom::SetBoundPortMax(quint16 AValue)
{
    FBoundPortMax = AValue;
    PassSocketSettingsToCurrent();
}

void TCvTCPClientCustom::SetConnectTimeout(int AValue)
{
    FConnectTimeout = AValue;
    if (IOHandler())
        IOHandler()->SetConnectTimeout(AValue);
}

void TCvTCPClientCustom::SetHost(const QString& AValue)
{
    FHost = AValue;
    if (IOHandler())
        IOHandler()->SetHost(AValue);
}

void TCvTCPClientCustom::SetPort(quint16 AValue)
{
    FPort = AValue;
    if (IOHandler())
        IOHandler()->SetPort(AValue);
}

void TCvTCPClientCustom::SetIPVersion(TCvIPVersion AValue)
{
    FIPVersion = AValue;
    PassSocketSettingsToCurrent();
}

void TCvTCPClientCustom::SetReadTimeout(int AValue)
{
    FReadTimeout = AValue;
    if (IOHandler())
        IOHandler()->SetReadTimeout(AValue);
}

void TCvTCPClientCustom::SetReuseSocket(TCvReuseSocket AValue)
{
    FReuseSocket = AValue;
    PassSocketSettingsToCurrent();
}

void TCvTCPClientCustom::SetUseNagle(bool AValue)
{
    FUseNagle = AValue;
    PassSocketSettingsToCurrent();
}

void TCvTCPClientCustom::SetOnBeforeBind(TCvSocketNotifyEvent AEvent)
{
    FOnBeforeBind = std::move(AEvent);
    PassSocketSettingsToCurrent();
}

void TCvTCPClientCustom::SetOnAfterBind(TCvSocketNotifyEvent AEvent)
{
    FOnAfterBind = std::move(AEvent);
    PassSocketSettingsToCurrent();
}

void TCvTCPClientCustom::SetOnSocketAllocated(TCvSocketNotifyEvent AEvent)
{
    FOnSocketAllocated = std::move(AEvent);
    PassSocketSettingsToCurrent();
}

void TCvTCPClientCustom::SetIOHandler(TCvIOHandler* AHandler)
{
    TCvTCPConnection::SetIOHandler(AHandler);
    if (AHandler)
        PassSettings(*AHandler, FConnectTimeout);
}

std::unique_ptr<TCvIOHandler> TCvTCPClientCustom::MakeDefaultIOHandler()
{
    return std::make_unique<TCvIOHandlerSocket>();
}

void TCvTCPClientCustom::PassSettings(TCvIOHandler& AHandler, int AConnectTimeout)
{
    AHandler.SetPort(FPort);
    AHandler.SetHost(FHost);
    AHandler.SetConnectTimeout(AConnectTimeout);
    AHandler.SetReadTimeout(FReadTimeout);
    if (auto* socket = dynamic_cast<TCvIOHandlerSocket*>(&AHandler))
        PassSocketSettings(*socket);
}

void TCvTCPClientCustom::PassSocketSettings(TCvIOHandlerSocket& ASocket)
{
    ASocket.SetBoundIP(FBoundIP);
    ASocket.SetBoundPort(FBoundPort);
    ASocket.SetBoundPortMin(FBoundPortMin);
    ASocket.SetBoundPortMax(FBoundPortMax);
    ASocket.SetIPVersion(FIPVersion);
    ASocket.SetReuseSocket(FReuseSocket);
    ASocket.SetUseNagle(FUseNagle);
    ASocket.SetOnBeforeBind(FOnBeforeBind);
    ASocket.SetOnAfterBind(FOnAfterBind);
    ASocket.SetOnSocketAllocated(FOnSocketAllocated);
}

void TCvTCPClientCustom::PassSocketSettingsToCurrent()
{
    if (TCvIOHandlerSocket* socket = Socket())
        PassSocketSettings(*socket);
}

void TCvTCPClientCustom::Connect()
{
    if (Connected())
        throw ECvAlreadyConnected(QStringLiteral("Already connected."));
    if (FHost.isEmpty())
        throw ECvHostRequired(QString());
    if (FPort == 0)
        throw ECvPortRequired(QString());
    if (!IOHandler())
        SetManagedIOHandler(MakeDefaultIOHandler());
    TCvIOHandler& handler = *IOHandler();
    try {
        if (!FDestination.isEmpty())
            handler.SetDestination(FDestination);
        PassSettings(handler, FConnectTimeout > 0 ? FConnectTimeout : DefaultConnectTimeout);
        handler.Open();
        if (FOnConnected)
            FOnConnected();
    } catch (...) {
        handler.Close();
        if (ManagedIOHandler())
            SetIOHandler(nullptr);
        throw;
    }
}

void TCvTCPClientCustom::Connect(const QString& AHost)
{
    SetHost(AHost);
    Connect();
}

void TCvTCPClientCustom::Connect(const QString& AHost, quint16 APort)
{
    SetHost(AHost);
    SetPort(APort);
    Connect();
}
