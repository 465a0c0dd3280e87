#pragma once
// The SMTP session and mail transaction shared by SMTP clients: EHLO/HELO with the capability
// list, and Send, which runs MAIL FROM, RCPT TO, DATA, the message text (written by the message
// writer this class derives from) and the final ".", with RSET first unless it is the first
// transaction after EHLO/HELO. With PipeLine() and a server that announces PIPELINING
// (RFC 2920) the commands up to DATA leave in one write; the outcome is that of the stepwise
// exchange (a refusal before the data: no message data at all), and a reply that cannot belong
// to its command raises ECvSMTPProtocolError "The server's replies do not match the commands:
// <reply>" at once, the connection closed.
//
// Addresses, the HELO name and the VERP delimiters go into command lines: a value holding CR or
// LF is refused (ECvInvalidCommand) before anything of that command is written. Before a
// transaction begins, the envelope sender (unless empty: the null reverse-path) and every
// recipient must be valid envelope addresses (CvIsValidEnvelopeAddress), else
// ECvInvalidEMailAddress leaves before anything is sent. Refused commands raise
// ECvSMTPReplyError; transport errors pass through.
//
// The EHLO/HELO name, unless HeloName is set: this machine's fully qualified name, else the
// address literal of the connection's local address ("[192.0.2.1]"), as receivers commonly
// refuse a name that is not fully qualified. When the server announces SIZE (RFC 1870), MAIL
// FROM carries the message's size, and a message larger than the server's limit raises
// ECvSMTPMessageTooLarge before MAIL FROM. The reply to the final "."
// may take up to DataReplyTimeoutBound when the client has no read time-out of its own
// (RFC 5321, 4.5.3.2); every other reply is bounded as the connection describes.
// A 421 reply to anything (the server is closing the channel, RFC 5321, 3.8) closes the
// connection at once, without QUIT or any other command, and raises ECvSMTPReplyError with the
// server's text.
// Every attachment of the message is opened before MAIL FROM: one that cannot be read raises
// its file error (ECvFileOpenError) before the transaction starts. A failure after the server
// agreed to DATA and before the reply to the final "." (an attachment, the encoding, the
// transport) closes the connection without writing anything more, so that nothing, QUIT
// included, can be taken as part of the message.
// A reply that arrives while the message is still being sent cannot be the answer to the final
// "." (a server must wait for it, RFC 5321, 4.1.1.4): the connection is closed and
// ECvSMTPProtocolError "The server answered before the message ended: <reply>" raised, before
// the "." leaves.
// When the connection fails after the final "." has left and before a reply to it arrived
// (time-out, the peer gone, the work cancelled), the server may or may not have taken the
// message: that raises ECvSMTPOutcomeUnknown with the transport's message.

#include "message/CvMessageClient.h"
#include "smtp/CvExplicitTLSClientServerBase.h"
#include "smtp/CvReplySMTP.h"

CV_DECLARE_EXCEPTION(ECvSMTPOutcomeUnknown, ECvException)
// The server broke the order of the exchange (a reply early, or one that cannot belong to the
// command it would answer); the connection is closed.
CV_DECLARE_EXCEPTION(ECvSMTPProtocolError, ECvException)
// "The message is larger than the server accepts (<limit> bytes)".
CV_DECLARE_EXCEPTION(ECvSMTPMessageTooLarge, ECvException)

class TCvEMailAddressItem;
class TCvEMailAddressList;
class TCvMessage;
class TCvSMTPBase;

// Asked when a recipient is refused. ACode is the reply code, AText its lines each followed by
// CR LF; VContinue comes in true, and false ends the transaction.
using TCvSMTPFailedRecipient =
    std::function<void(TCvSMTPBase& ASender, const QString& AAddress, const QString& ACode,
                       const QString& AText, bool& VContinue)>;

class TCvSMTPBase : public TCvExplicitTLSClient, public TCvMessageClient {
public:
    static constexpr quint16 RegularPort = 25;
    static constexpr quint16 ImplicitTLSPort = 465;
    static constexpr int DataReplyTimeoutBound = 600000;
    static constexpr int ServiceClosingCode = 421;
    // How long the rest of a reply that came too early is waited for, to name it.
    static constexpr int UnaskedReplyWaitMs = 1000;
    // QUIT's reply is waited for this long at most.
    static constexpr int QuitReplyTimeoutBound = 1000;

    TCvSMTPBase();

    QString MailAgent() const { return FMailAgent; }
    void SetMailAgent(const QString& AValue) { FMailAgent = AValue; }
    // Empty: this machine's fully qualified name, else the connection's address literal.
    QString HeloName() const { return FHeloName; }
    void SetHeloName(const QString& AValue) { FHeloName = AValue; }
    bool PipeLine() const { return FPipeline; }
    // True also sets UseEhlo.
    void SetPipeLine(bool AValue);
    bool UseEhlo() const { return FUseEhlo; }
    virtual void SetUseEhlo(bool AValue) { FUseEhlo = AValue; }
    bool UseVerp() const { return FUseVerp; }
    void SetUseVerp(bool AValue) { FUseVerp = AValue; }
    QString VerpDelims() const { return FVerpDelims; }
    void SetVerpDelims(const QString& AValue) { FVerpDelims = AValue; }
    void SetOnFailedRecipient(TCvSMTPFailedRecipient AEvent)
    {
        FOnFailedRecipient = std::move(AEvent);
    }

    // Every transaction is the connection's last (its owner knows when): where it is pipelined,
    // QUIT leaves in the same write as the final "." (RFC 2920 lets QUIT end a group), its 221 is
    // read after the reply to the "." (QuitReplyTimeoutBound at most; none is no error), and the
    // connection is closed whatever the outcome. That saves the round trip of a QUIT of its own.
    // A stepwise transaction, or one that ends before the data, leaves the QUIT to Disconnect.
    bool QuitWithMessage() const { return FQuitWithMessage; }
    void SetQuitWithMessage(bool AValue) { FQuitWithMessage = AValue; }

    // The last transaction got as far as its message data (DATA was agreed to): from there on
    // a failure may leave the message delivered or half-sent, never simply not sent.
    bool MessageDataStarted() const { return FDataStarted; }

    TCvReplySMTP& LastCmdResultSMTP() { return static_cast<TCvReplySMTP&>(LastCmdResult()); }
    // The server announced STARTTLS.
    bool SupportsTLS() override;

    // EHLO (when UseEhlo) and, unless that got 250, HELO; fills Capabilities().
    virtual void SendHello();
    // Reads a reply; a 421 closes the connection and raises (see above).
    void GetInternalResponse(const TCvByteEncoding* AEncoding = nullptr) override;

    // Recipients: To, then Cc, then Bcc of AMsg (duplicates kept); envelope sender: the
    // message's Sender address, else its first From address (trimmed).
    virtual void Send(TCvMessage& AMsg);
    virtual void Send(TCvMessage& AMsg, const TCvEMailAddressList& ARecipients);
    virtual void Send(TCvMessage& AMsg, const QString& AFrom);
    // Exactly these recipients and this envelope sender (not trimmed, may be empty).
    virtual void Send(TCvMessage& AMsg, const TCvEMailAddressList& ARecipients,
                      const QString& AFrom);

protected:
    TCvIOHandler& MessageIOHandler() override;

    // Sets X-Mailer and runs the transaction, pipelined when asked and offered.
    virtual void TransmitMessage(TCvMessage& AMsg, const QString& AFrom,
                                 const TCvEMailAddressList& ARecipients);
    void TransmitStepwise(TCvMessage& AMsg, const QString& AFrom,
                          const TCvEMailAddressList& ARecipients);
    void TransmitPipelined(TCvMessage& AMsg, const QString& AFrom,
                           const TCvEMailAddressList& ARecipients);
    QString MailFromCommand(const QString& AFrom) const;
    void SendRecipients(const TCvEMailAddressList& ARecipients);
    // True when the recipient was accepted (250 or 251).
    bool SendRecipient(const TCvEMailAddressItem& ARecipient);
    void QueueRecipients(const TCvEMailAddressList& ARecipients);
    // The next reply of a pipelined batch; one that cannot answer the command (AForData: DATA)
    // closes the connection and raises ECvSMTPProtocolError.
    int GetPipelinedReply(bool AForData);
    void QueueRecipient(const TCvEMailAddressItem& ARecipient);
    // Whether to go on after a refused recipient.
    bool NotifyFailedRecipient(const QString& AAddress);
    // The message, then "." and its reply, which may take DataReplyTimeoutBound. The message's
    // last bytes and the "." line (and QUIT with AQuit) leave in one write. A failure before the
    // reply closes the connection; with AQuit the connection is closed after QUIT's reply.
    int SendMessageData(TCvMessage& AMsg, int AResponse, bool AQuit = false);
    // Closes the connection and raises ECvSMTPProtocolError when the server has already sent
    // something no command asked for yet.
    void RefuseUnaskedInput(const QString& AWhat);
    // RSET after a refused command, unless the refusal closed the connection.
    void ResetAfterRefusal();
    // Reads the reply to a QUIT that left with the message (briefly; a missing one is no
    // error) and closes the connection. Never throws.
    void EndAfterQuit() noexcept;
    // The resolver's canonical name of this machine (it may lack a domain); empty when none.
    virtual QString SocketLocalHostName() const;
    // The connection's local address as an address literal; empty without a socket.
    virtual QString LocalAddressLiteral() const;
    // The size limit the server announced with SIZE: -1 when it announced none, 0 when it
    // announced SIZE without a limit.
    qint64 AnnouncedSizeLimit() const;

private:
    QString HelloName() const;
    bool IsAcceptedRecipientCode() const;
    // Measures AMsg when the server announced SIZE and refuses it when it is too large.
    void DeclareMessageSize(TCvMessage& AMsg);

    QString FMailAgent;
    QString FHeloName;
    bool FPipeline = false;
    bool FUseEhlo = true;
    bool FUseVerp = false;
    QString FVerpDelims;
    TCvSMTPFailedRecipient FOnFailedRecipient;
    // A transaction was begun since the last EHLO/HELO: the next one starts with RSET.
    bool FTransactionsBegun = false;
    bool FDataStarted = false;
    bool FQuitWithMessage = false;
    // The SIZE value of the current transaction's MAIL FROM; -1 for none.
    qint64 FDeclaredSize = -1;
};
