#pragma once
// Defines TCvExplicitTLSClient.
// A client whose protocol can upgrade its connection to TLS (STARTTLS and friends), or use TLS
// from the first byte. Holds the TLS mode, the capability list the server announced, and the
// three decisions taken when TLS cannot be had.
//
// Every failure decision first disconnects (with the protocol's goodbye while still connected)
// and then raises one of the ECvTLSClientException classes; when the goodbye itself fails its
// error leaves instead. A failed handshake closes the connection before anything else is sent,
// so nothing follows in clear on a connection that was meant to be encrypted. A failed handshake
// says "SSL is not available on this server.", or, when the server's certificate did not verify,
// the words of that refusal ("The server's certificate is not trusted: ...").

#include "platform/CvSSLIOHandlerSocketBase.h"
#include "smtp/CvTCPClient.h"

enum TCvUseTLS { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };

CV_DECLARE_EXCEPTION(ECvTLSClientException, ECvException)
CV_DECLARE_EXCEPTION(ECvTLSClientSSLIOHandlerRequred, ECvTLSClientException)
CV_DECLARE_EXCEPTION(ECvTLSClientCanNotSetWhileConnected, ECvTLSClientException)
CV_DECLARE_EXCEPTION(ECvTLSClientTLSNotAvailable, ECvTLSClientException)
CV_DECLARE_EXCEPTION(ECvTLSClientTLSHandShakeFailed, ECvTLSClientException)

class TCvExplicitTLSClient;
// Asked whether to go on without TLS; VContinue comes in with the default answer.
using TCvOnTLSNegotiationFailure =
    std::function<void(TCvExplicitTLSClient& ASender, bool& VContinue)>;

class TCvExplicitTLSClient : public TCvTCPClientCustom {
public:
    TCvUseTLS UseTLS() const { return FUseTLS; }
    // ECvTLSClientCanNotSetWhileConnected while connected; ECvTLSClientSSLIOHandlerRequred for
    // a TLS mode without a TLS handler. Moves the port between the plain and the implicit-TLS
    // port when it is one of them.
    virtual void SetUseTLS(TCvUseTLS AValue);
    void SetOnTLSNotAvailable(TCvOnTLSNegotiationFailure AEvent)
    {
        FOnTLSNotAvailable = std::move(AEvent);
    }
    void SetOnTLSNegCmdFailed(TCvOnTLSNegotiationFailure AEvent)
    {
        FOnTLSNegCmdFailed = std::move(AEvent);
    }
    void SetOnTLSHandShakeFailed(TCvOnTLSNegotiationFailure AEvent)
    {
        FOnTLSHandShakeFailed = std::move(AEvent);
    }
    // The extensions announced in the last greeting exchange (EHLO for SMTP).
    const QStringList& Capabilities() const { return FCapabilities; }
    // Whether the server offers TLS; never here.
    virtual bool SupportsTLS() { return false; }

    // A handler that is not a TLS handler turns TLS off.
    void SetIOHandler(TCvIOHandler* AHandler) override;

protected:
    TCvExplicitTLSClient(TCvReplyClass AReplyClass, quint16 ARegularProtPort,
                         quint16 AImplicitTLSProtPort);

    // The handler as a TLS handler, or nullptr.
    TCvSSLIOHandlerSocketBase* TLSHandler() const;
    virtual void RequireTLSHandler();
    // Starts TLS on the open connection; a failure goes to HandleHandshakeFailure.
    virtual void SwitchToTLS();
    // Stores the mode without any of the setter's rules.
    void StoreUseTLS(TCvUseTLS AValue) { FUseTLS = AValue; }
    QStringList& CapabilityList() { return FCapabilities; }
    // Whether a capability line equals ACapability, ignoring case.
    bool HasCapability(const QString& ACapability) const;

    void HandleTLSNotOffered();
    void HandleTLSCommandRefused();
    // AMessage: what the failure is to say (a certificate's refusal, or "SSL is not available on
    // this server.").
    void HandleHandshakeFailure(const QString& AMessage);
    [[noreturn]] void FailTLSHandshake(const QString& AMessage);
    [[noreturn]] void FailTLSUnavailable();
    [[noreturn]] void FailTLSCommand();

private:
    bool Ask(const TCvOnTLSNegotiationFailure& AEvent, bool ADefault);

    quint16 FRegularProtPort;
    quint16 FImplicitTLSProtPort;
    TCvUseTLS FUseTLS = utNoTLSSupport;
    TCvOnTLSNegotiationFailure FOnTLSNotAvailable;
    TCvOnTLSNegotiationFailure FOnTLSNegCmdFailed;
    TCvOnTLSNegotiationFailure FOnTLSHandShakeFailed;
    QStringList FCapabilities;
};
