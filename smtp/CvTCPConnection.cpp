/*
 * Sends command lines over one I/O handler and turns the reply that follows each into a checked
 * code. A SendCmd call runs through WriteCommand, then GetInternalResponse, which gathers lines
 * through TReplyReader until the reply class sees the end marker, and last a check that returns
 * the code or raises the reply's error. FLastCmdResult is the shared state: it recognises the end
 * marker, holds the reply and later raises the error, so it must be read before the next reply
 * replaces it. FIOHandler is the pointer in use, while FManagedIOHandler only adds ownership to
 * the same object.
 */
#include "smtp/CvTCPConnection.h"

#include "platform/CvIOHandler.h"
#include "platform/CvIOHandlerSocket.h"

#include <exception>
#include <optional>

namespace {

// Reads the lines of one reply under one deadline and within the size bounds; the handler's
// own read deadline is restored afterwards.
class TReplyReader {
public:
    TReplyReader(TCvIOHandler& AHandler, int ABoundMs)
        : FHandler(AHandler), FSaved(AHandler.ReadDeadline())
    {
        // The deadline is fixed once per reply, not per line, so a slow line uses up time of the
        // lines after it. FSaved was read in the initializer list, before this replaces it.
        const int timeout = AHandler.ReadTimeout() > 0 ? AHandler.ReadTimeout() : ABoundMs;
        FHandler.SetReadDeadline(TCvDeadline::After(timeout));
    }
    ~TReplyReader() { FHandler.SetReadDeadline(FSaved); }
    TReplyReader(const TReplyReader&) = delete;
    TReplyReader& operator=(const TReplyReader&) = delete;

    // The next line that is not blank, trimmed.
    QString NextLine(const TCvByteEncoding* AEncoding)
    {
        for (;;) {
            const QString line = FHandler.ReadLn(AEncoding);
            // ReadLn's result is counted before trimming, with 2 added for the line end, so a
            // blank line still costs 2.
            FBytes += line.size() + 2;
            if (++FLines > TCvTCPConnection::MaxReplyLines ||
                FBytes > TCvTCPConnection::MaxReplyBytes)
                throw ECvReplyTooLong(QStringLiteral("Reply too long."));
            const QString trimmed = CvTrimBlanksAndControls(line);
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }

private:
    TCvIOHandler& FHandler;
    std::optional<TCvDeadline> FSaved;
    int FLines = 0;
    qsizetype FBytes = 0;
};

bool ContainsLineBreak(const QString& AText)
{
    return AText.contains(u'\r') || AText.contains(u'\n');
}

} // namespace

TCvTCPConnection::TCvTCPConnection(TCvReplyClass AReplyClass)
    : FGreeting(AReplyClass()), FLastCmdResult(AReplyClass())
{
}

TCvTCPConnection::~TCvTCPConnection()
{
    if (FIOHandler)
        FIOHandler->Close();
}

void TCvTCPConnection::SetIOHandler(TCvIOHandler* AHandler)
{
    // Without this return, setting the managed handler again would move it into the local below
    // and destroy it while FIOHandler still points to it.
    if (AHandler == FIOHandler)
        return;
    // Keep the old managed handler alive until the new one is in place.
    std::unique_ptr<TCvIOHandler> released = std::move(FManagedIOHandler);
    FIOHandler = AHandler;
}

void TCvTCPConnection::SetManagedIOHandler(std::unique_ptr<TCvIOHandler> AHandler)
{
    // The order matters: SetIOHandler empties FManagedIOHandler and frees the old handler. Had the
    // new one been stored there first, it would be destroyed instead.
    SetIOHandler(AHandler.get());
    FManagedIOHandler = std::move(AHandler);
}

TCvIOHandlerSocket* TCvTCPConnection::Socket() const
{
    return dynamic_cast<TCvIOHandlerSocket*>(FIOHandler);
}

TCvIOHandler& TCvTCPConnection::RequireHandler() const
{
    if (!FIOHandler)
        throw ECvNotConnected(QStringLiteral("Not Connected"));
    return *FIOHandler;
}

void TCvTCPConnection::WriteCommand(const QString& AOut, const TCvByteEncoding* AEncoding)
{
    TCvIOHandler& handler = RequireHandler();
    const QString line = PrepareCmd(AOut);
    // Checked after PrepareCmd, so that the test covers the line as written, with whatever an
    // override put into it.
    if (ContainsLineBreak(line))
        throw ECvInvalidCommand(QStringLiteral("A command line must not contain CR or LF."));
    handler.WriteLn(line, AEncoding);
}

int TCvTCPConnection::SendCmd(const QString& AOut, const TCvReplyCodes& AResponse,
                              const TCvByteEncoding* AEncoding)
{
    WriteCommand(AOut, AEncoding);
    return GetResponse(AResponse, AEncoding);
}

int TCvTCPConnection::SendCmd(const QString& AOut, int AResponse, const TCvByteEncoding* AEncoding)
{
    WriteCommand(AOut, AEncoding);
    return GetResponse(AResponse, AEncoding);
}

QString TCvTCPConnection::SendCmdText(const QString& AOut, const QString& AResponse,
                                      const TCvByteEncoding* AEncoding)
{
    WriteCommand(AOut, AEncoding);
    return GetResponseText(AResponse, AEncoding);
}

int TCvTCPConnection::GetResponse(const TCvReplyCodes& AAllowedResponse,
                                  const TCvByteEncoding* AEncoding)
{
    GetInternalResponse(AEncoding);
    return CheckResponse(LastCmdResult().NumericCode(), AAllowedResponse);
}

int TCvTCPConnection::GetResponse(int AAllowedResponse, const TCvByteEncoding* AEncoding)
{
    // Code 250 becomes the list {250}; -1 leaves the list empty, which CheckResponse takes as any
    // code.
    TCvReplyCodes allowed;
    if (AAllowedResponse >= 0)
        allowed.push_back(qint16(AAllowedResponse));
    return GetResponse(allowed, AEncoding);
}

QString TCvTCPConnection::GetResponseText(const QString& AAllowedResponse,
                                          const TCvByteEncoding* AEncoding)
{
    GetInternalResponse(AEncoding);
    return CheckResponseText(LastCmdResult().Code(), AAllowedResponse);
}

void TCvTCPConnection::GetInternalResponse(const TCvByteEncoding* AEncoding)
{
    TCvIOHandler& handler = RequireHandler();
    QStringList lines;
    try {
        // The reader lives inside the try block, so its destructor has already put the old
        // deadline back when a catch block calls Disconnect.
        TReplyReader reader(handler, FReplyTimeoutBound);
        for (;;) {
            lines << reader.NextLine(AEncoding);
            if (LastCmdResult().IsEndMarker(lines.last()))
                break;
        }
    } catch (const ECvReplyTooLong&) {
        Disconnect(false);
        throw;
    } catch (const ECvReadLnMaxLineLengthExceeded&) {
        Disconnect(false);
        throw;
    }
    // Stored only once all lines are in: a read that fails leaves the previous reply in place.
    LastCmdResult().SetFormattedReply(lines);
}

int TCvTCPConnection::CheckResponse(int AResponse, const TCvReplyCodes& AAllowedResponse)
{
    if (AAllowedResponse.empty())
        return AResponse;
    for (const qint16 allowed : AAllowedResponse) {
        if (allowed == AResponse)
            return AResponse;
    }
    RaiseExceptionForLastCmdResult();
}

QString TCvTCPConnection::CheckResponseText(const QString& AResponse,
                                            const QString& AAllowedResponse)
{
    if (!AAllowedResponse.isEmpty() && AResponse.compare(AAllowedResponse, Qt::CaseInsensitive))
        RaiseExceptionForLastCmdResult();
    return AResponse;
}

void TCvTCPConnection::RaiseExceptionForLastCmdResult() const
{
    LastCmdResult().RaiseReplyError();
    // Only reached if a reply class broke its contract and returned.
    throw ECvReplyError(LastCmdResult().TextAsMessage());
}

bool TCvTCPConnection::Connected()
{
    return FIOHandler && FIOHandler->Connected();
}

void TCvTCPConnection::Disconnect(bool ANotifyPeer)
{
    std::exception_ptr goodbyeError;
    if (ANotifyPeer && Connected()) {
        try {
            DisconnectNotifyPeer();
        } catch (...) {
            goodbyeError = std::current_exception();
        }
    }
    // Opened() is asked rather than Connected(), so a handler whose peer has gone is closed too. A
    // second call finds it closed and does not fire the event again.
    if (FIOHandler && FIOHandler->Opened()) {
        FIOHandler->Close();
        if (FOnDisconnected)
            FOnDisconnected();
    }
    if (goodbyeError)
        std::rethrow_exception(goodbyeError);
}

void TCvTCPConnection::WriteRFCStrings(const QStringList& AStrings)
{
    RequireHandler().WriteRFCStrings(AStrings, true);
}

TCvTCPConnection::TCvReplyTimeoutScope::TCvReplyTimeoutScope(TCvTCPConnection& AConnection,
                                                             int AMilliseconds)
    : FConnection(AConnection), FSaved(AConnection.FReplyTimeoutBound)
{
    // FSaved already holds the former bound, so nested scopes unwind in reverse order.
    // GetInternalResponse reads the bound as a reply begins; a scope opened later does not affect
    // that reply.
    FConnection.FReplyTimeoutBound = AMilliseconds;
}
