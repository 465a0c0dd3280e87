// The mail transaction of TCvSMTPBase: the Send forms, stepwise and pipelined.

#include "smtp/CvSMTPBase.h"

#include "coders/CvEMailAddress.h"
#include "coders/CvMailbox.h"
#include "message/CvAttachment.h"
#include "message/CvMessage.h"
#include "message/CvMessageSize.h"
#include "platform/CvIOHandler.h"
#include "platform/CvScopeExit.h"

#include <optional>
#include <vector>

namespace {

const QString RsetCommand = QStringLiteral("RSET");
const QString DataCommand = QStringLiteral("DATA");
const QString MismatchText = QStringLiteral("The server's replies do not match the commands: ");

// Every attachment of a message open for reading from before MAIL FROM to the end of the
// transaction: a file that exists and cannot be read fails the message before the server hears
// of it, not in the middle of its data. The writer reads the streams opened here.
class TOpenedAttachments {
public:
    explicit TOpenedAttachments(TCvMessage& AMsg)
    {
        TCvMessageParts& parts = AMsg.MessageParts();
        try {
            for (int i = 0; i < parts.Count(); ++i) {
                if (auto* attachment = dynamic_cast<TCvAttachment*>(&parts.Items(i))) {
                    attachment->OpenLoadStream();
                    FOpened.push_back(attachment);
                }
            }
        } catch (...) {
            CloseAll();
            throw;
        }
    }
    ~TOpenedAttachments() { CloseAll(); }
    TOpenedAttachments(const TOpenedAttachments&) = delete;
    TOpenedAttachments& operator=(const TOpenedAttachments&) = delete;

private:
    void CloseAll() noexcept
    {
        for (TCvAttachment* attachment : FOpened)
            attachment->CloseLoadStream();
    }

    std::vector<TCvAttachment*> FOpened;
};

QString FirstFromAddress(TCvMessage& AMsg)
{
    // Read without TCvMessage::From(), which would add an empty From item to the message.
    return AMsg.FromList().Count() > 0 ? AMsg.FromList()[0].Address() : QString();
}

QString EnvelopeSender(TCvMessage& AMsg)
{
    const QString sender = AMsg.Sender().Address().trimmed();
    return sender.isEmpty() ? FirstFromAddress(AMsg).trimmed() : sender;
}

TCvEMailAddressList AllRecipients(TCvMessage& AMsg)
{
    TCvEMailAddressList recipients;
    recipients.AddItems(&AMsg.Recipients());
    recipients.AddItems(&AMsg.CCList());
    recipients.AddItems(&AMsg.BccList());
    return recipients;
}

// Every address that goes between "<" and ">"; the empty sender is the null reverse-path.
void CheckEnvelope(const QString& AFrom, const TCvEMailAddressList& ARecipients)
{
    if (!AFrom.isEmpty())
        CvCheckEnvelopeAddress(AFrom);
    for (int i = 0; i < ARecipients.Count(); ++i)
        CvCheckEnvelopeAddress(ARecipients[i].Address());
}

QString RecipientCommand(const TCvEMailAddressItem& ARecipient)
{
    return QStringLiteral("RCPT TO:<") + ARecipient.Address() + u'>';
}

} // namespace

void TCvSMTPBase::Send(TCvMessage& AMsg)
{
    Send(AMsg, AllRecipients(AMsg));
}

void TCvSMTPBase::Send(TCvMessage& AMsg, const TCvEMailAddressList& ARecipients)
{
    TransmitMessage(AMsg, EnvelopeSender(AMsg), ARecipients);
}

void TCvSMTPBase::Send(TCvMessage& AMsg, const QString& AFrom)
{
    Send(AMsg, AllRecipients(AMsg), AFrom);
}

void TCvSMTPBase::Send(TCvMessage& AMsg, const TCvEMailAddressList& ARecipients,
                       const QString& AFrom)
{
    TransmitMessage(AMsg, AFrom, ARecipients);
}

void TCvSMTPBase::TransmitMessage(TCvMessage& AMsg, const QString& AFrom,
                                  const TCvEMailAddressList& ARecipients)
{
    CheckEnvelope(AFrom, ARecipients);
    const TOpenedAttachments attachments(AMsg);
    AMsg.ExtraHeaders().SetValue(QStringLiteral("X-Mailer"), FMailAgent);
    const TCvScopeExit endOfTransaction([this] { FDeclaredSize = -1; });
    FDataStarted = false;
    DeclareMessageSize(AMsg);
    if (FPipeline && HasCapability(QStringLiteral("PIPELINING")))
        TransmitPipelined(AMsg, AFrom, ARecipients);
    else
        TransmitStepwise(AMsg, AFrom, ARecipients);
}

qint64 TCvSMTPBase::AnnouncedSizeLimit() const
{
    for (const QString& line : Capabilities()) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || words[0].compare(u"SIZE", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 limit = words.size() > 1 ? words[1].toLongLong(&ok) : 0;
        return ok && limit > 0 ? limit : 0;
    }
    return -1;
}

// A message the server will refuse by its size fails before MAIL FROM, instead of being
// transferred whole first (RFC 1870).
void TCvSMTPBase::DeclareMessageSize(TCvMessage& AMsg)
{
    const qint64 limit = AnnouncedSizeLimit();
    if (limit < 0)
        return;
    const qint64 size = CvMessageSize(AMsg);
    if (limit > 0 && size > limit)
        throw ECvSMTPMessageTooLarge(
            QStringLiteral("The message is larger than the server accepts (%1 bytes)").arg(limit));
    FDeclaredSize = size;
}

QString TCvSMTPBase::MailFromCommand(const QString& AFrom) const
{
    QString command = QStringLiteral("MAIL FROM: <") + AFrom + u'>';
    if (FUseVerp) {
        command += HasCapability(QStringLiteral("VERP")) ? QStringLiteral(" VERP")
                                                         : QStringLiteral(" XVERP");
        if (!FVerpDelims.isEmpty())
            command += u'=' + FVerpDelims;
    }
    if (FDeclaredSize >= 0)
        command += QStringLiteral(" SIZE=") + QString::number(FDeclaredSize);
    return command;
}

void TCvSMTPBase::TransmitStepwise(TCvMessage& AMsg, const QString& AFrom,
                                   const TCvEMailAddressList& ARecipients)
{
    // EHLO leaves a fresh session without a transaction to reset (RFC 5321, 4.1.4).
    if (FTransactionsBegun)
        SendCmd(RsetCommand);
    FTransactionsBegun = true;
    SendCmd(MailFromCommand(AFrom), 250);
    try {
        SendRecipients(ARecipients);
        SendCmd(DataCommand, 354);
        SendMessageData(AMsg, 250);
    } catch (const ECvSMTPReplyError&) {
        ResetAfterRefusal();
        throw;
    }
}

void TCvSMTPBase::ResetAfterRefusal()
{
    if (IOHandler() && IOHandler()->Opened())
        SendCmd(RsetCommand);
}

// Written on its own, the short "." line would wait for the server to acknowledge the message's
// last bytes (Nagle's algorithm against delayed acknowledgement): some 40 ms a message.
int TCvSMTPBase::SendMessageData(TCvMessage& AMsg, int AResponse, bool AQuit)
{
    FDataStarted = true;
    try {
        TCvWriteBufferScope buffer(MessageIOHandler());
        SendMsg(AMsg, false);
        RefuseUnaskedInput(QStringLiteral("The server answered before the message ended: "));
        WriteCommand(QStringLiteral("."));
        if (AQuit)
            WriteCommand(QStringLiteral("QUIT"));
        buffer.Send();
    } catch (...) {
        // The server reads everything up to a lone "." as the message: the only safe end of a
        // message that cannot be completed is a closed connection (a half-sent message is then
        // dropped). What is still buffered goes with it.
        Disconnect(false);
        throw;
    }
    int code = 0;
    try {
        const TCvReplyTimeoutScope longWait(*this, DataReplyTimeoutBound);
        code = GetResponse(AResponse);
    } catch (const ECvReplyError&) {
        // The server answered: the reply says what became of the message.
        if (AQuit)
            EndAfterQuit();
        throw;
    } catch (const ECvException& E) {
        // A late reply must not be taken for the answer to a later command.
        Disconnect(false);
        throw ECvSMTPOutcomeUnknown(E.Message());
    }
    if (AQuit)
        EndAfterQuit();
    return code;
}

void TCvSMTPBase::EndAfterQuit() noexcept
{
    try {
        // The reply to the "." stays the last one: it is the message's outcome.
        const TCvReplySMTP messageReply = LastCmdResultSMTP();
        const TCvScopeExit restore([&] { LastCmdResultSMTP() = messageReply; });
        if (IOHandler() && IOHandler()->Opened()) {
            const TCvReplyTimeoutScope shortWait(*this, QuitReplyTimeoutBound);
            GetResponse();
        }
    } catch (...) {
        // The message's reply has come; a goodbye that did not changes nothing.
    }
    try {
        Disconnect(false);
    } catch (...) {
        // Closed all the same.
    }
}

void TCvSMTPBase::RefuseUnaskedInput(const QString& AWhat)
{
    TCvIOHandler& handler = MessageIOHandler();
    // Connected() takes in what the peer has sent meanwhile, without waiting.
    if (!handler.Connected() || handler.InputBufferIsEmpty())
        return;
    QString reply;
    try {
        // What is there is read as far as it goes; it is the reason, not an answer.
        const TCvReplyTimeoutScope shortWait(*this, UnaskedReplyWaitMs);
        TCvTCPConnection::GetInternalResponse();
        reply = LastCmdResult().FormattedReply().join(u' ');
    } catch (const ECvException&) {
        reply = QStringLiteral("(incomplete reply)");
    }
    Disconnect(false);
    throw ECvSMTPProtocolError(AWhat + reply.simplified());
}

bool TCvSMTPBase::IsAcceptedRecipientCode() const
{
    const int code = LastCmdResult().NumericCode();
    return code == 250 || code == 251;
}

bool TCvSMTPBase::SendRecipient(const TCvEMailAddressItem& ARecipient)
{
    SendCmd(RecipientCommand(ARecipient));
    return IsAcceptedRecipientCode();
}

void TCvSMTPBase::SendRecipients(const TCvEMailAddressList& ARecipients)
{
    int refused = 0;
    for (int i = 0; i < ARecipients.Count(); ++i) {
        if (SendRecipient(ARecipients[i]))
            continue;
        ++refused;
        if (!NotifyFailedRecipient(ARecipients[i].Address()))
            RaiseExceptionForLastCmdResult();
    }
    if (ARecipients.Count() > 0 && refused == ARecipients.Count())
        RaiseExceptionForLastCmdResult();
}

bool TCvSMTPBase::NotifyFailedRecipient(const QString& AAddress)
{
    if (!FOnFailedRecipient)
        return false;
    bool goOn = true;
    FOnFailedRecipient(*this, AAddress, LastCmdResult().Code(), LastCmdResult().TextAsMessage(),
                       goOn);
    return goOn;
}

void TCvSMTPBase::QueueRecipient(const TCvEMailAddressItem& ARecipient)
{
    WriteCommand(RecipientCommand(ARecipient));
}

void TCvSMTPBase::QueueRecipients(const TCvEMailAddressList& ARecipients)
{
    for (int i = 0; i < ARecipients.Count(); ++i)
        QueueRecipient(ARecipients[i]);
}

// What the server sees and what is reported are those of the stepwise exchange: a refusal
// before the data ends the transaction without the message, also when DATA got its 354 (only a
// closed connection ends a data phase without delivering what was sent).
void TCvSMTPBase::TransmitPipelined(TCvMessage& AMsg, const QString& AFrom,
                                    const TCvEMailAddressList& ARecipients)
{
    const bool reset = FTransactionsBegun;
    FTransactionsBegun = true;
    {
        // The commands up to DATA go out in one write.
        TCvWriteBufferScope buffer(MessageIOHandler(), -1);
        if (reset)
            WriteCommand(RsetCommand);
        WriteCommand(MailFromCommand(AFrom));
        QueueRecipients(ARecipients);
        WriteCommand(DataCommand);
        buffer.Send();
    }

    std::optional<TCvReplySMTP> failure;
    const auto remember = [&] {
        if (!failure)
            failure = LastCmdResultSMTP();
    };
    if (reset && GetPipelinedReply(false) != 250)
        remember();
    if (GetPipelinedReply(false) != 250)
        remember();
    int refused = 0;
    for (int i = 0; i < ARecipients.Count(); ++i) {
        GetPipelinedReply(false);
        if (IsAcceptedRecipientCode())
            continue;
        ++refused;
        if (!NotifyFailedRecipient(ARecipients[i].Address()))
            remember();
    }
    if (ARecipients.Count() > 0 && refused == ARecipients.Count())
        remember();
    const bool dataAgreed = GetPipelinedReply(true) == 354;
    if (!dataAgreed)
        remember();
    RefuseUnaskedInput(MismatchText);
    if (dataAgreed && failure) {
        Disconnect(false);
        failure->RaiseReplyError();
    }
    if (dataAgreed && SendMessageData(AMsg, -1, FQuitWithMessage) != 250)
        remember();
    if (failure) {
        ResetAfterRefusal();
        failure->RaiseReplyError();
    }
}

// A 3xx answers only DATA, and DATA never gets a 2xx: such a reply belongs to another command,
// and every later reply would be read as the answer to the wrong one.
int TCvSMTPBase::GetPipelinedReply(bool AForData)
{
    const int code = GetResponse();
    const int kind = code / 100;
    const bool fits =
        AForData ? (kind == 3 || kind == 4 || kind == 5) : (kind == 2 || kind == 4 || kind == 5);
    if (fits)
        return code;
    const QString reply = LastCmdResult().FormattedReply().join(u' ').simplified();
    Disconnect(false);
    throw ECvSMTPProtocolError(MismatchText + reply);
}
