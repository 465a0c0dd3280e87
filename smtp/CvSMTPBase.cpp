#include "smtp/CvSMTPBase.h"

#include "coders/CvGlobalProtocols.h"
#include "platform/CvIOHandlerSocket.h"
#include "platform/CvLocalHost.h"

namespace {

// A name with at least two labels of letters, digits and hyphens.
bool IsFullyQualified(const QString& AName)
{
    const QStringList labels = AName.split(u'.');
    if (labels.size() < 2)
        return false;
    for (const QString& label : labels) {
        if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label)
            if (c.unicode() > 0x7F || !(c.isLetterOrNumber() || c == u'-'))
                return false;
    }
    return true;
}

} // namespace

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
    return CvCanonicalHostName();
}

QString TCvSMTPBase::LocalAddressLiteral() const
{
    const auto* socket = dynamic_cast<const TCvIOHandlerSocket*>(IOHandler());
    return socket ? socket->LocalAddressLiteral() : QString();
}

// A bare host name ("vm") is refused by receivers that require a fully qualified one; the
// address literal is the standard stand-in for a client without a domain (RFC 5321, 4.1.4).
QString TCvSMTPBase::HelloName() const
{
    if (!FHeloName.isEmpty())
        return FHeloName;
    const QString name = SocketLocalHostName();
    if (IsFullyQualified(name))
        return name;
    const QString literal = LocalAddressLiteral();
    if (!literal.isEmpty())
        return literal;
    return name.isEmpty() ? LocalComputerName() : name;
}

void TCvSMTPBase::SendHello()
{
    CapabilityList().clear();
    FTransactionsBegun = false;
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
