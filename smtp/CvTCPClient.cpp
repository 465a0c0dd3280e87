/*
 * Keeps the socket settings in the client and copies the whole set into the current handler after
 * each change, after a handler swap and again just before opening. Connect checks its
 * preconditions, opens the handler and then runs the connected callback.
 */
#include "smtp/CvTCPClient.h"

TCvTCPClientCustom::TCvTCPClientCustom(TCvReplyClass AReplyClass) : TCvTCPConnection(AReplyClass)
{
    // An override of MakeDefaultIOHandler in a derived class cannot be reached during
    // construction, so the first handler is created directly here.
    TCvTCPConnection::SetManagedIOHandler(std::make_unique<TCvIOHandlerSocket>());
}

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

void TCvTCPClientCustom::SetIPVersion(TCvIPVersion AValue)
{
    FIPVersion = AValue;
    PassSocketSettingsToCurrent();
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
    // Setting the current handler again must not hand its values over to itself.
    if (AHandler == IOHandler())
        return;
    if (!AHandler) {
        // Comes back here with the new handler.
        SetManagedIOHandler(MakeDefaultIOHandler());
        return;
    }
    // Only the constructor's first handler has none to take over from.
    if (IOHandler())
        HandOver(*IOHandler(), *AHandler);
    // The hand-over comes before this switch, while IOHandler() still returns the old handler.
    TCvTCPConnection::SetIOHandler(AHandler);
    PassSocketSettingsToCurrent();
}

std::unique_ptr<TCvIOHandler> TCvTCPClientCustom::MakeDefaultIOHandler()
{
    return std::make_unique<TCvIOHandlerSocket>();
}

// Covers only the values that live in the handler; the socket settings come from the client's own
// fields through PassSocketSettings.
void TCvTCPClientCustom::HandOver(const TCvIOHandler& AFrom, TCvIOHandler& ATo)
{
    // Setting a destination also sets host and port, so those two are copied after it and have the
    // last word. An empty destination is skipped.
    if (!AFrom.Destination().isEmpty())
        ATo.SetDestination(AFrom.Destination());
    ATo.SetHost(AFrom.Host());
    ATo.SetPort(AFrom.Port());
    ATo.SetConnectTimeout(AFrom.ConnectTimeout());
    ATo.SetReadTimeout(AFrom.ReadTimeout());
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

// With a handler that is not a socket this does nothing; the values wait in the fields until a
// socket handler is set.
void TCvTCPClientCustom::PassSocketSettingsToCurrent()
{
    if (TCvIOHandlerSocket* socket = Socket())
        PassSocketSettings(*socket);
}

void TCvTCPClientCustom::Connect()
{
    if (Connected())
        throw ECvAlreadyConnected(QStringLiteral("Already connected."));
    if (Host().isEmpty())
        throw ECvHostRequired(QString());
    if (Port() == 0)
        throw ECvPortRequired(QString());
    TCvIOHandler& handler = *IOHandler();
    // The callback runs inside the try block as well: if it throws, the handler just opened is
    // closed and the exception goes on to the caller.
    try {
        // Replaces socket settings changed directly on the handler since the last pass.
        PassSocketSettingsToCurrent();
        handler.Open();
        if (FOnConnected)
            FOnConnected();
    } catch (...) {
        handler.Close();
        throw;
    }
}

// The port stays as it was. The host is stored before the checks run, so it remains set when
// Connect throws.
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
