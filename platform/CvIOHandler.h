#pragma once
// The line-oriented transport under the command exchange and the message writer.
//
// A handler reads lines from and writes text, lines and bytes to one byte connection. The
// byte-level work is left to subclasses: a socket handler, a TLS handler over it, and a memory
// handler for composing messages and for tests. Everything here blocks on the caller's thread.
//
// Contract for all writes: every byte has been handed to the connection (or to the write buffer)
// when the call returns; a failure throws (ECvException or a subclass) and what was written
// before stays written. Reads throw ECvReadTimeout, ECvConnClosedGracefully or
// ECvReadLnMaxLineLengthExceeded as described at each function. Bytes read from the peer are
// untrusted: a line never grows beyond MaxLineLength() in memory.
//
// How long a read may wait: by default each wait for input gets ReadTimeout() afresh. A caller
// that needs several reads done by one moment (a whole reply) sets a read deadline instead,
// which then bounds every wait, however the peer doles out its bytes.

#include "platform/CvByteEncoding.h"
#include "platform/CvDeadline.h"
#include "platform/CvException.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <climits>
#include <optional>

CV_DECLARE_EXCEPTION(ECvReadTimeout, ECvException)
CV_DECLARE_EXCEPTION(ECvConnClosedGracefully, ECvException)
CV_DECLARE_EXCEPTION(ECvReadLnMaxLineLengthExceeded, ECvException)
CV_DECLARE_EXCEPTION(ECvReadLnWaitMaxAttemptsExceeded, ECvException)

// AText without the blanks and control characters at both ends (as ReadLnWait trims a line).
QString CvTrimBlanksAndControls(const QString& AText);

class TCvIOHandler {
public:
    static constexpr int DefaultMaxLineLength = 16384;
    // The one size at which a write buffer sends what it collected (see TCvWriteBufferScope).
    static constexpr qsizetype WriteBufferThreshold = 8192;

    TCvIOHandler();
    TCvIOHandler(const TCvIOHandler&) = delete;
    TCvIOHandler& operator=(const TCvIOHandler&) = delete;
    virtual ~TCvIOHandler();

    // Settings taken before Open(); a memory handler ignores the connection ones.
    QString Host() const { return FHost; }
    void SetHost(const QString& AHost) { FHost = AHost; }
    quint16 Port() const { return FPort; }
    void SetPort(quint16 APort) { FPort = APort; }
    QString Destination() const { return FDestination; }
    virtual void SetDestination(const QString& ADestination);
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int AMilliseconds) { FConnectTimeout = AMilliseconds; }
    // -1 or 0: no limit of the handler's own.
    int ReadTimeout() const { return FReadTimeout; }
    virtual void SetReadTimeout(int AMilliseconds) { FReadTimeout = AMilliseconds; }
    // While set, every read gives up at ADeadline (ECvReadTimeout) and ReadTimeout() is not used;
    // std::nullopt goes back to ReadTimeout().
    const std::optional<TCvDeadline>& ReadDeadline() const { return FReadDeadline; }
    void SetReadDeadline(const std::optional<TCvDeadline>& ADeadline) { FReadDeadline = ADeadline; }
    int MaxLineLength() const { return FMaxLineLength; }
    void SetMaxLineLength(int ALength) { FMaxLineLength = ALength; }
    // The encoding of texts written or read without one: 7-bit ASCII unless changed.
    const TCvByteEncoding& DefaultEncoding() const { return *FDefaultEncoding; }
    void SetDefaultEncoding(const TCvByteEncoding& AEncoding) { FDefaultEncoding = &AEncoding; }

    // Clears both buffers and any earlier closed state, then connects (subclass).
    virtual void Open();
    // Drops unsent buffered output and closes. Safe to call more than once; never throws.
    virtual void Close() noexcept;
    bool Opened() const { return FOpened; }
    // Without waiting: open, and either the peer has not closed or unread input remains.
    virtual bool Connected();

    // --- writing (AEncoding nullptr = DefaultEncoding()) ---
    void Write(const QString& AOut, const TCvByteEncoding* AEncoding = nullptr);
    void WriteLn(const QString& AOut = QString(), const TCvByteEncoding* AEncoding = nullptr);
    // The DATA-phase line writer: a line that begins with "." is sent with one more "." in front.
    void WriteLnRFC(const QString& AOut = QString(), const TCvByteEncoding* AEncoding = nullptr);
    // Each line through WriteLnRFC; then, when asked, the end-of-data line "." through WriteLn.
    void WriteRFCStrings(const QStringList& AStrings, bool AWriteTerminator,
                         const TCvByteEncoding* AEncoding = nullptr);
    // Each line through WriteLn, inside one write buffer unless one is already open.
    void Write(const QStringList& ALines, const TCvByteEncoding* AEncoding = nullptr);
    // Raw bytes, unchanged.
    void Write(const QByteArray& ABytes) { WriteBytes(ABytes.constData(), ABytes.size()); }
    void WriteBytes(const char* AData, qsizetype ALength);

    // Collects all following writes. With a threshold >= 0 the collected bytes are sent whenever
    // they reach it; with -1 only at WriteBufferClose()/WriteBufferFlush(). Callers use these
    // through TCvWriteBufferScope, which pairs each open with a close or a cancel.
    void WriteBufferOpen(qsizetype AThreshold = -1);
    void WriteBufferClose();  // sends what was collected and ends collecting
    void WriteBufferCancel(); // discards what was collected and ends collecting
    void WriteBufferFlush();  // sends what was collected and keeps collecting
    bool WriteBufferingActive() const { return FWriteBuffering; }

    // --- reading (AEncoding nullptr = DefaultEncoding()) ---
    // The bytes up to the next LF, without it and without a CR right before it. Throws
    // ECvReadLnMaxLineLengthExceeded when a line exceeds MaxLineLength(), ECvReadTimeout when no
    // data comes within a positive ReadTimeout(), ECvConnClosedGracefully when the peer has
    // closed and nothing is left unread. After a close, a last line without LF is returned as is.
    QString ReadLn(const TCvByteEncoding* AEncoding = nullptr);
    // The first line that is not empty after trimming blanks and control characters at both
    // ends; skips at most AFailCount empty lines (then ECvReadLnWaitMaxAttemptsExceeded).
    QString ReadLnWait(int AFailCount = INT_MAX, const TCvByteEncoding* AEncoding = nullptr);
    // Bytes received but not yet consumed by a read.
    qsizetype InputBufferSize() const { return FInput.size() - FInputPos; }
    bool InputBufferIsEmpty() const { return InputBufferSize() == 0; }

protected:
    // Hands all bytes to the connection or throws; the handler is closed first when the
    // connection failed. Called only while Opened().
    virtual void WriteDirect(const char* AData, qsizetype ALength) = 0;
    // Waits until ADeadline at most for input and reads up to AMax bytes. Returns the count
    // read, 0 when the peer has closed. Throws ECvReadTimeout once the deadline has passed.
    virtual qsizetype ReadFromSource(char* AData, qsizetype AMax, const TCvDeadline& ADeadline) = 0;
    // Without waiting: whether the peer has closed the connection (subclasses may read pending
    // bytes into the input buffer through AppendInput while looking).
    virtual bool PeerClosed() { return false; }
    // Subclass side of Open() and Close().
    virtual void DoOpen() {}
    virtual void DoClose() noexcept {}

    void AppendInput(const char* AData, qsizetype ALength);
    void DiscardInput();

private:
    // Reads more input into the buffer; false when the peer has closed.
    bool FillInput();
    void CompactInput();

    QString FHost;
    quint16 FPort = 0;
    QString FDestination;
    int FConnectTimeout = 0;
    int FReadTimeout = -1;
    std::optional<TCvDeadline> FReadDeadline;
    int FMaxLineLength = DefaultMaxLineLength;
    const TCvByteEncoding* FDefaultEncoding;
    bool FOpened = false;

    QByteArray FInput;
    qsizetype FInputPos = 0;

    bool FWriteBuffering = false;
    qsizetype FWriteThreshold = -1;
    QByteArray FWriteBuffer;
};

// Uses the handler's write buffer for a stretch of writes unless one is open already. Close()
// sends what this scope collected and ends the buffering it opened. A scope that ends without
// Close() (a failure) discards what it still holds, or with KeepWritten sends it first, so that
// what was written before the failure stays written (a message composed into a file). A buffer
// opened by an outer caller is left to that caller. Never throws from its destructor.
class TCvWriteBufferScope {
public:
    enum TOnFailure { DiscardUnsent, KeepWritten };

    // AThreshold as in TCvIOHandler::WriteBufferOpen; -1 collects everything until Close().
    explicit TCvWriteBufferScope(TCvIOHandler& AHandler,
                                 qsizetype AThreshold = TCvIOHandler::WriteBufferThreshold,
                                 TOnFailure AOnFailure = DiscardUnsent);
    ~TCvWriteBufferScope();
    TCvWriteBufferScope(const TCvWriteBufferScope&) = delete;
    TCvWriteBufferScope& operator=(const TCvWriteBufferScope&) = delete;

    // Whether this scope opened the buffer (and so closes or cancels it).
    bool Owns() const { return FOwns; }
    // Sends what this scope collected and ends its buffering; nothing when it owns none.
    void Close();
    // Close(), and an outer caller's buffer is flushed too: every byte written so far is on the
    // connection, as before waiting for the peer's reply.
    void Send();

private:
    TCvIOHandler& FHandler;
    bool FOwns;
    TOnFailure FOnFailure;
};
