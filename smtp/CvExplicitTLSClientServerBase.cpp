/*
 * Keeps TLS mode, port and handler consistent, and decides whether a session may go on when TLS
 * cannot be had. The Handle methods return to go on and throw to stop; in utUseRequireTLS they
 * throw without asking an event. The Fail methods disconnect before they throw.
 */
#include "smtp/CvExplicitTLSClientServerBase.h"

TCvExplicitTLSClient::TCvExplicitTLSClient(TCvReplyClass AReplyClass, quint16 ARegularProtPort,
                                           quint16 AImplicitTLSProtPort)
    : TCvTCPClientCustom(AReplyClass), FRegularProtPort(ARegularProtPort),
      FImplicitTLSProtPort(AImplicitTLSProtPort)
{
}

void TCvExplicitTLSClient::SetUseTLS(TCvUseTLS AValue)
{
    if (Connected())
        throw ECvTLSClientCanNotSetWhileConnected(
            QStringLiteral("This value can not be set while the client is connected."));
    // Checked before the comparison below, so even setting the current TLS mode again throws when
    // the TLS handler is missing.
    if (AValue != utNoTLSSupport)
        RequireTLSHandler();
    if (AValue == FUseTLS)
        return;
    // With 25 as regular and 465 as implicit port, choosing implicit TLS turns 25 into 465 and
    // leaving it turns 465 back into 25; a custom port such as 2525 stays.
    if (AValue == utUseImplicitTLS && Port() == FRegularProtPort)
        SetPort(FImplicitTLSProtPort);
    else if (AValue != utUseImplicitTLS && Port() == FImplicitTLSProtPort)
        SetPort(FRegularProtPort);
    FUseTLS = AValue;
}

void TCvExplicitTLSClient::SetIOHandler(TCvIOHandler* AHandler)
{
    // The base class takes the handler first, because TLSHandler() examines the current one.
    TCvTCPClientCustom::SetIOHandler(AHandler);
    // Going through the setter also moves the port back from the implicit-TLS one.
    if (!TLSHandler() && FUseTLS != utNoTLSSupport)
        SetUseTLS(utNoTLSSupport);
}

TCvSSLIOHandlerSocketBase* TCvExplicitTLSClient::TLSHandler() const
{
    // The cast gives nullptr both for no handler and for one of another type.
    return dynamic_cast<TCvSSLIOHandlerSocketBase*>(IOHandler());
}

void TCvExplicitTLSClient::RequireTLSHandler()
{
    if (!TLSHandler())
        throw ECvTLSClientSSLIOHandlerRequred(
            QStringLiteral("SSL IOHandler is required for this setting"));
}

void TCvExplicitTLSClient::SwitchToTLS()
{
    TCvSSLIOHandlerSocketBase* handler = TLSHandler();
    if (!handler)
        return;
    try {
        // Ending pass-through starts the handshake.
        handler->SetPassThrough(false);
    } catch (const std::exception&) {
        // The handshake's own error is replaced by the decision below (the handler has closed
        // the connection already).
        HandleHandshakeFailure();
    }
}

bool TCvExplicitTLSClient::HasCapability(const QString& ACapability) const
{
    for (const QString& line : FCapabilities) {
        // The whole line must match: "starttls" matches "STARTTLS", but "AUTH" does not match
        // "AUTH PLAIN LOGIN".
        if (line.compare(ACapability, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TCvExplicitTLSClient::Ask(const TCvOnTLSNegotiationFailure& AEvent, bool ADefault)
{
    // The default stands when no event is set or the event leaves the value alone.
    bool goOn = ADefault;
    if (AEvent)
        AEvent(*this, goOn);
    return goOn;
}

void TCvExplicitTLSClient::HandleTLSNotOffered()
{
    // The default here is to go on, so without an event utUseExplicitTLS continues unencrypted;
    // the other two decisions default to stopping.
    if (FUseTLS == utUseRequireTLS || !Ask(FOnTLSNotAvailable, true))
        FailTLSCommand();
}

void TCvExplicitTLSClient::HandleTLSCommandRefused()
{
    // FailTLSUnavailable does not return, so the event below is not asked in this mode.
    if (FUseTLS == utUseRequireTLS)
        FailTLSUnavailable();
    if (!Ask(FOnTLSNegCmdFailed, false))
        FailTLSCommand();
}

void TCvExplicitTLSClient::HandleHandshakeFailure()
{
    if (FUseTLS == utUseRequireTLS || !Ask(FOnTLSHandShakeFailed, false))
        FailTLSHandshake();
}

void TCvExplicitTLSClient::FailTLSHandshake()
{
    Disconnect();
    // Same text as FailTLSUnavailable; only the exception class tells the two apart.
    throw ECvTLSClientTLSHandShakeFailed(QStringLiteral("SSL is not available on this server."));
}

void TCvExplicitTLSClient::FailTLSUnavailable()
{
    Disconnect();
    throw ECvTLSClientTLSNotAvailable(QStringLiteral("SSL is not available on this server."));
}

void TCvExplicitTLSClient::FailTLSCommand()
{
    Disconnect();
    throw ECvTLSClientTLSNotAvailable(QStringLiteral("Start SSL negotiation command failed."));
}
