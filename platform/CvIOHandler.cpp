/*
 * Carries text and bytes between callers and the connection that a subclass supplies. Text is
 * encoded first, and all output then ends in WriteBytes(), which either collects it in the write
 * buffer or hands it to WriteDirect(). Reading takes lines out of FInput, where FInputPos marks
 * the first unread byte, and FillInput() fetches more when no LF is there yet. Open() must have
 * succeeded before bytes can reach the connection.
 */
#include "platform/CvIOHandler.h"

namespace {

constexpr qsizetype ReadChunk = 32768;
const QByteArray CrLf("\r\n");

bool IsBlankOrControl(QChar c)
{
    // Above ASCII nothing counts as blank, so a no-break space (U+00A0) stays.
    return c.unicode() <= 32 || c.unicode() == 127;
}

} // namespace

QString CvTrimBlanksAndControls(const QString& AText)
{
    qsizetype first = 0;
    qsizetype last = AText.size();
    while (first < last && IsBlankOrControl(AText[first]))
        ++first;
    while (last > first && IsBlankOrControl(AText[last - 1]))
        --last;
    return AText.mid(first, last - first);
}

TCvIOHandler::TCvIOHandler() : FDefaultEncoding(&CvAsciiEncoding()) {}

TCvIOHandler::~TCvIOHandler() = default;

void TCvIOHandler::SetDestination(const QString& ADestination)
{
    FDestination = ADestination;
    // The last colon splits, so "[::1]:25" gives host "[::1]" and port 25. Without a colon the
    // host and port set earlier stay.
    const qsizetype colon = ADestination.lastIndexOf(u':');
    if (colon < 0)
        return;
    FHost = ADestination.left(colon);
    bool ok = false;
    const uint port = ADestination.mid(colon + 1).trimmed().toUInt(&ok);
    // Text that is no number, or one above 65535 such as 70000, gives port 0.
    FPort = ok && port <= 65535 ? quint16(port) : 0;
}

void TCvIOHandler::Open()
{
    FInput.clear();
    FInputPos = 0;
    FWriteBuffer.clear();
    FWriteBuffering = false;
    FOpened = false;
    DoOpen();
    // Set only once DoOpen() has returned: if it throws, the handler stays closed and unbuffered
    // writes are refused.
    FOpened = true;
}

void TCvIOHandler::Close() noexcept
{
    FWriteBuffer.clear();
    FWriteBuffering = false;
    FOpened = false;
    DoClose();
}

bool TCvIOHandler::Connected()
{
    if (!FOpened)
        return false;
    // PeerClosed() has to run first, since a subclass may move pending bytes into FInput there,
    // and those still count as connected.
    return !PeerClosed() || !InputBufferIsEmpty();
}

void TCvIOHandler::Write(const QString& AOut, const TCvByteEncoding* AEncoding)
{
    if (AOut.isEmpty())
        return;
    Write((AEncoding ? *AEncoding : DefaultEncoding()).GetBytes(AOut));
}

void TCvIOHandler::WriteLn(const QString& AOut, const TCvByteEncoding* AEncoding)
{
    QByteArray bytes = (AEncoding ? *AEncoding : DefaultEncoding()).GetBytes(AOut);
    bytes += CrLf;
    Write(bytes);
}

void TCvIOHandler::WriteLnRFC(const QString& AOut, const TCvByteEncoding* AEncoding)
{
    if (AOut.startsWith(u'.'))
        WriteLn(u'.' + AOut, AEncoding);
    else
        WriteLn(AOut, AEncoding);
}

void TCvIOHandler::WriteRFCStrings(const QStringList& AStrings, bool AWriteTerminator,
                                   const TCvByteEncoding* AEncoding)
{
    for (const QString& line : AStrings)
        WriteLnRFC(line, AEncoding);
    // Goes through WriteLn() because WriteLnRFC() would double the dot and the end of data would
    // not be recognised.
    if (AWriteTerminator)
        WriteLn(QStringLiteral("."));
}

void TCvIOHandler::Write(const QStringList& ALines, const TCvByteEncoding* AEncoding)
{
    TCvWriteBufferScope buffer(*this, -1);
    for (const QString& line : ALines)
        WriteLn(line, AEncoding);
    buffer.Close();
}

void TCvIOHandler::WriteBytes(const char* AData, qsizetype ALength)
{
    if (ALength <= 0)
        return;
    // Collecting does not need an open connection; that is checked when the buffer is flushed.
    // With a threshold of 8192, adding 300 bytes to 8000 sends all 8300 at once.
    if (FWriteBuffering) {
        FWriteBuffer.append(AData, ALength);
        if (FWriteThreshold >= 0 && FWriteBuffer.size() >= FWriteThreshold)
            WriteBufferFlush();
        return;
    }
    if (!FOpened)
        throw ECvConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
    WriteDirect(AData, ALength);
}

void TCvIOHandler::WriteBufferOpen(qsizetype AThreshold)
{
    FWriteBuffering = true;
    FWriteThreshold = AThreshold;
    if (AThreshold > 0)
        FWriteBuffer.reserve(AThreshold + ReadChunk);
}

void TCvIOHandler::WriteBufferFlush()
{
    if (FWriteBuffer.isEmpty())
        return;
    if (!FOpened)
        throw ECvConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
    // Keep the allocation: a streaming writer flushes the same buffer thousands of times.
    WriteDirect(FWriteBuffer.constData(), FWriteBuffer.size());
    FWriteBuffer.resize(0);
}

void TCvIOHandler::WriteBufferClose()
{
    try {
        WriteBufferFlush();
    } catch (...) {
        // A failed flush leaves its bytes in the buffer. Without the cancel, collecting would stay
        // on and later writes would pile up behind them.
        WriteBufferCancel();
        throw;
    }
    FWriteBuffering = false;
    FWriteThreshold = -1;
    FWriteBuffer = QByteArray();
}

void TCvIOHandler::WriteBufferCancel()
{
    FWriteBuffering = false;
    FWriteThreshold = -1;
    FWriteBuffer = QByteArray();
}

TCvWriteBufferScope::TCvWriteBufferScope(TCvIOHandler& AHandler, qsizetype AThreshold,
                                         TOnFailure AOnFailure)
    : FHandler(AHandler), FOwns(!AHandler.WriteBufferingActive()), FOnFailure(AOnFailure)
{
    if (FOwns)
        FHandler.WriteBufferOpen(AThreshold);
}

TCvWriteBufferScope::~TCvWriteBufferScope()
{
    if (!FOwns)
        return;
    if (FOnFailure == KeepWritten) {
        // This may run while another exception unwinds the stack, so an error from the flush must
        // not leave the destructor.
        try {
            FHandler.WriteBufferClose();
            return;
        } catch (...) {
            // The connection failed as well: nothing more can be kept.
        }
    }
    FHandler.WriteBufferCancel();
}

void TCvWriteBufferScope::Close()
{
    if (!FOwns)
        return;
    // Cleared before the call that can throw: WriteBufferClose() cleans up after itself, and the
    // destructor must then leave the buffer alone.
    FOwns = false;
    FHandler.WriteBufferClose();
}

void TCvWriteBufferScope::Send()
{
    if (FOwns)
        Close();
    else
        FHandler.WriteBufferFlush();
}

void TCvIOHandler::AppendInput(const char* AData, qsizetype ALength)
{
    CompactInput();
    FInput.append(AData, ALength);
}

void TCvIOHandler::DiscardInput()
{
    FInput.clear();
    FInputPos = 0;
}

void TCvIOHandler::CompactInput()
{
    // Consumed bytes are dropped only once they outweigh the rest, so reading many short
    // lines stays linear.
    if (FInputPos > 0 && FInputPos >= FInput.size() / 2) {
        // With 1000 bytes held, 400 consumed ones stay in place, while 600 are removed and the
        // remaining 400 move to the front.
        FInput.remove(0, FInputPos);
        FInputPos = 0;
    }
}

bool TCvIOHandler::FillInput()
{
    // Past a read deadline nothing more is read, even when input is waiting: a peer that
    // keeps sending must not stretch a deadline that a silent one could not.
    if (FReadDeadline && FReadDeadline->Passed())
        throw ECvReadTimeout(QStringLiteral("Read timed out."));
    char chunk[ReadChunk];
    const qsizetype n = ReadFromSource(
        chunk, sizeof chunk, FReadDeadline ? *FReadDeadline : TCvDeadline::After(FReadTimeout));
    if (n <= 0)
        return false;
    AppendInput(chunk, n);
    return true;
}

QString TCvIOHandler::ReadLn(const TCvByteEncoding* AEncoding)
{
    const TCvByteEncoding& encoding = AEncoding ? *AEncoding : DefaultEncoding();
    qsizetype searchFrom = FInputPos;
    for (;;) {
        const qsizetype lf = FInput.indexOf('\n', searchFrom);
        if (lf >= 0) {
            qsizetype end = lf;
            // The first test keeps an empty line from looking at a byte before the unread part.
            if (end > FInputPos && FInput[end - 1] == '\r')
                --end;
            // Thrown before FInputPos moves, so the overlong line stays unread and another
            // ReadLn() meets it again.
            if (FMaxLineLength > 0 && end - FInputPos > FMaxLineLength)
                throw ECvReadLnMaxLineLengthExceeded(QStringLiteral("Max line length exceeded."));
            const QString line =
                encoding.GetString(QByteArray(FInput.constData() + FInputPos, end - FInputPos));
            FInputPos = lf + 1;
            return line;
        }
        // The extra byte leaves room for a CR whose LF has not arrived: at a limit of 16384, 16385
        // bytes may still become a legal line, 16386 may not.
        if (FMaxLineLength > 0 && InputBufferSize() > FMaxLineLength + 1)
            throw ECvReadLnMaxLineLengthExceeded(QStringLiteral("Max line length exceeded."));
        // FillInput may compact the buffer, so remember how far we scanned relative to the
        // first unread byte.
        const qsizetype scanned = FInput.size() - FInputPos;
        if (!FillInput()) {
            if (InputBufferIsEmpty())
                throw ECvConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
            // No LF was found, so a CR at the very end is kept in the returned text.
            const QString rest = encoding.GetString(FInput.mid(FInputPos));
            DiscardInput();
            return rest;
        }
        // If 600 of 1000 bytes were consumed, scanned is 400; compaction resets FInputPos to 0 and
        // the search resumes at 400, not at a stale 1000.
        searchFrom = FInputPos + scanned;
    }
}

QString TCvIOHandler::ReadLnWait(int AFailCount, const TCvByteEncoding* AEncoding)
{
    int empties = 0;
    for (;;) {
        const QString line = CvTrimBlanksAndControls(ReadLn(AEncoding));
        if (!line.isEmpty())
            return line;
        // With AFailCount 2, two empty lines are skipped and the third throws.
        if (++empties > AFailCount)
            throw ECvReadLnWaitMaxAttemptsExceeded(
                QStringLiteral("Max line read attempts exceeded."));
    }
}
