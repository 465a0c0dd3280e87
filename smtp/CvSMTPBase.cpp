#include "smtp/CvSMTPBase.h"

#include "coders/CvGlobalProtocols.h"
#include "platform/CvIOHandler.h"

TCvSMTPBase::TCvSMTPBase()
    : TCvExplicitTLSClient(&TCvReplySMTP::Create, RegularPort, ImplicitTLSPort)
{
    SetPort(RegularPort);
}

void TCvSMTPBase::SetPipeLine(bool AValue)
{
    FPipeline = AValue;
    if (AValue)
        SetUseEhlo(true);
}

bool TCvSMTPBase::SupportsTLS()
{
    return HasCapability(QStringLiteral("STARTTLS"));
}

TCvIOHandler& TCvSMTPBase::MessageIOHandler()
{
    if (!IOHandler())
        throw ECvNotConnected(QStringLiteral("Not Connected"));
    return *IOHandler();
}

QString TCvSMTPBase::SocketLocalHostName() const
{
    return TCvIOHandlerSocket::LocalHostName();
}

QString TCvSMTPBase::HelloName() const
{
    if (!FHeloName.isEmpty())
        return FHeloName;
    const QString name = SocketLocalHostName();
    return name.isEmpty() ? LocalComputerName() : name;
}

void TCvSMTPBase::SendHello()
{
    CapabilityList().clear();
    const QString name = HelloName();
    if (FUseEhlo && SendCmd(QStringLiteral("EHLO ") + name) == 250) {
        // The first line is the server's greeting, the others its extensions.
        for (const QString& line : LastCmdResult().Text().mid(1))
            CapabilityList() << line.trimmed();
        return;
    }
    SendCmd(QStringLiteral("HELO ") + name, 250);
}

void TCvSMTPBase::GetInternalResponse(const TCvByteEncoding* AEncoding)
{
    TCvExplicitTLSClient::GetInternalResponse(AEncoding);
    if (LastCmdResult().NumericCode() != ServiceClosingCode)
        return;
    // The server has said its last word: anything written now would meet a closed channel, and
    // waiting for a reply to QUIT would only delay the error.
    Disconnect(false);
    RaiseExceptionForLastCmdResult();
}
