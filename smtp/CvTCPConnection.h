#pragma once
// The command exchange over one connection: write a command line, read the reply into
// LastCmdResult(), check its code against the codes the caller accepts.
//
// Handler ownership: a handler the connection made itself (ManagedIOHandler()) is owned by the
// connection and released with it or when another handler is set. A handler given through
// SetIOHandler() is borrowed: it must outlive the connection, or be taken away with
// SetIOHandler(nullptr) before it is destroyed. The connection closes (never deletes) a
// borrowed handler when it is destroyed.
//
// Errors: ECvNotConnected "Not Connected" without handler; ECvInvalidCommand when a command line
// holds CR or LF (nothing is written, so no text can smuggle a second command onto the
// connection); the reply's error (ECvReplyRFCError, or ECvSMTPReplyError in the SMTP client)
// when its code is not accepted; ECvException "Reply Code is not valid: %s" for a malformed
// reply; and whatever the transport throws. Replies are untrusted input.
//
// Waiting for a reply: every byte and every line of one reply, blank lines included, must
// arrive by one deadline: the handler's ReadTimeout() from the start of the reply when that is
// positive, else ReplyTimeoutBound() (60 s unless a protocol step raises it). A server that
// trickles its reply or sends blank lines for ever is given up like a silent one
// (ECvReadTimeout "Read timed out.").
//
// Size of a reply: more than MaxReplyLines lines or MaxReplyBytes bytes (blank lines and line
// ends counted) raise ECvReplyTooLong "Reply too long."; that, and a line longer than the
// handler's MaxLineLength(), closes the connection, as nothing read after it could be trusted
// to be the start of the next reply.

#include "platform/CvByteEncoding.h"
#include "platform/CvException.h"
#include "smtp/CvReplyRFC.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TCvIOHandler;
class TCvIOHandlerSocket;

CV_DECLARE_EXCEPTION(ECvNotConnected, ECvException)
CV_DECLARE_EXCEPTION(ECvInvalidCommand, ECvException)
CV_DECLARE_EXCEPTION(ECvReplyTooLong, ECvException)

using TCvNotifyEvent = std::function<void()>;
// Accepted reply codes; empty: any code.
using TCvReplyCodes = std::vector<qint16>;

class TCvTCPConnection {
public:
    static constexpr int DefaultReplyTimeoutBound = 60000;
    static constexpr int MaxReplyLines = 1000;
    static constexpr qsizetype MaxReplyBytes = 64 * 1024;

    explicit TCvTCPConnection(TCvReplyClass AReplyClass = &TCvReplyRFC::Create);
    TCvTCPConnection(const TCvTCPConnection&) = delete;
    TCvTCPConnection& operator=(const TCvTCPConnection&) = delete;
    // Closes the handler (no goodbye to the peer); releases a managed one.
    virtual ~TCvTCPConnection();

    TCvReply& Greeting() { return *FGreeting; }
    TCvReply& LastCmdResult() { return *FLastCmdResult; }
    const TCvReply& LastCmdResult() const { return *FLastCmdResult; }

    TCvIOHandler* IOHandler() const { return FIOHandler; }
    // Borrows AHandler (see the ownership note above); nullptr removes the current one.
    virtual void SetIOHandler(TCvIOHandler* AHandler);
    bool ManagedIOHandler() const { return FManagedIOHandler != nullptr; }
    // The handler as a socket handler, or nullptr.
    TCvIOHandlerSocket* Socket() const;
    void SetOnDisconnected(TCvNotifyEvent AEvent) { FOnDisconnected = std::move(AEvent); }

    // Writes AOut as one line, reads the reply and checks it; returns its numeric code.
    int SendCmd(const QString& AOut, const TCvReplyCodes& AResponse,
                const TCvByteEncoding* AEncoding = nullptr);
    // One accepted code; a negative one accepts any.
    int SendCmd(const QString& AOut, int AResponse = -1,
                const TCvByteEncoding* AEncoding = nullptr);
    // Accepted code as text (empty: any), compared ignoring case; returns the reply's code text.
    QString SendCmdText(const QString& AOut, const QString& AResponse,
                        const TCvByteEncoding* AEncoding = nullptr);

    int GetResponse(const TCvReplyCodes& AAllowedResponse,
                    const TCvByteEncoding* AEncoding = nullptr);
    int GetResponse(int AAllowedResponse = -1, const TCvByteEncoding* AEncoding = nullptr);
    QString GetResponseText(const QString& AAllowedResponse,
                            const TCvByteEncoding* AEncoding = nullptr);
    // Reads one complete reply into LastCmdResult() without checking it.
    virtual void GetInternalResponse(const TCvByteEncoding* AEncoding = nullptr);
    virtual int CheckResponse(int AResponse, const TCvReplyCodes& AAllowedResponse);
    virtual QString CheckResponseText(const QString& AResponse, const QString& AAllowedResponse);

    [[noreturn]] void RaiseExceptionForLastCmdResult() const;
    // Raises TError with the text of LastCmdResult() as message.
    template <class TError> [[noreturn]] void RaiseExceptionForLastCmdResultAs() const
    {
        throw TError(LastCmdResult().TextAsMessage());
    }

    // A handler is set and reports itself connected.
    virtual bool Connected();
    // With ANotifyPeer and while connected: DisconnectNotifyPeer. Then, also when that failed,
    // the handler is closed and OnDisconnected fires; the goodbye's error is raised last.
    virtual void Disconnect(bool ANotifyPeer = true);
    // Tells the peer goodbye; nothing here.
    virtual void DisconnectNotifyPeer() {}
    void WriteRFCStrings(const QStringList& AStrings);

    int ReplyTimeoutBound() const { return FReplyTimeoutBound; }

protected:
    // Lets a protocol rewrite a command line before it is written; unchanged here.
    virtual QString PrepareCmd(const QString& ACmd) { return ACmd; }
    // Takes ownership of AHandler and sets it as the current handler.
    void SetManagedIOHandler(std::unique_ptr<TCvIOHandler> AHandler);
    void SetReplyTimeoutBound(int AMilliseconds) { FReplyTimeoutBound = AMilliseconds; }
    // Writes one command line without reading its reply (ECvNotConnected, ECvInvalidCommand).
    void WriteCommand(const QString& AOut, const TCvByteEncoding* AEncoding = nullptr);

    // Raises the reply bound for the replies read while it lives.
    class TCvReplyTimeoutScope {
    public:
        TCvReplyTimeoutScope(TCvTCPConnection& AConnection, int AMilliseconds);
        ~TCvReplyTimeoutScope() { FConnection.FReplyTimeoutBound = FSaved; }
        TCvReplyTimeoutScope(const TCvReplyTimeoutScope&) = delete;
        TCvReplyTimeoutScope& operator=(const TCvReplyTimeoutScope&) = delete;

    private:
        TCvTCPConnection& FConnection;
        int FSaved;
    };

private:
    TCvIOHandler& RequireHandler() const;

    std::unique_ptr<TCvReply> FGreeting;
    std::unique_ptr<TCvReply> FLastCmdResult;
    TCvIOHandler* FIOHandler = nullptr;
    std::unique_ptr<TCvIOHandler> FManagedIOHandler;
    TCvNotifyEvent FOnDisconnected;
    int FReplyTimeoutBound = DefaultReplyTimeoutBound;
};
