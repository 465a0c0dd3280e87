/*
 * Checks line reading, line writing and write buffering against a handler that keeps its traffic
 * in memory. Tests queue the peer's bytes with SetInput before reading and compare sent bytes
 * through Output. Output grows across the calls of one test, so expected bytes include what
 * earlier calls wrote. Bytes held by an open write buffer are absent from it until they are
 * flushed, sent or closed.
 */
#include "platform/CvIOHandlerMemory.h"

#include <gtest/gtest.h>

namespace {

TEST(CvIOHandler, WritesLinesWithCrLfAndDotStuffsOnlyRfcLines)
{
    TCvIOHandlerMemory h;
    h.WriteLn(QStringLiteral(".plain"));
    h.WriteLnRFC(QStringLiteral(".stuffed"));
    h.WriteLnRFC(QStringLiteral("x.y"));
    // The text line "." goes out as ".." so that it cannot pass for the end mark; the true adds
    // that mark, a lone unstuffed dot, after the last line.
    h.WriteRFCStrings({QStringLiteral("."), QString()}, true);
    EXPECT_EQ(h.Output(), QByteArray(".plain\r\n..stuffed\r\nx.y\r\n..\r\n\r\n.\r\n"));
}

TEST(CvIOHandler, DefaultEncodingIsSevenBitAscii)
{
    TCvIOHandlerMemory h;
    h.WriteLn(QStringLiteral("caf\u00e9 \u20ac"));
    // The encoding given here replaces the ASCII default: U+00E9 leaves as the one byte E9 instead
    // of '?'.
    h.WriteLn(QStringLiteral("caf\u00e9"), &CvEightBitEncoding());
    EXPECT_EQ(h.Output(), QByteArray("caf? ?\r\ncaf\xe9\r\n"));
}

TEST(CvIOHandler, WriteBufferCollectsUntilCloseAndCancelDiscards)
{
    TCvIOHandlerMemory h;
    h.WriteBufferOpen();
    h.WriteLn(QStringLiteral("a"));
    EXPECT_TRUE(h.Output().isEmpty());
    h.WriteBufferClose();
    EXPECT_EQ(h.Output(), QByteArray("a\r\n"));

    h.WriteBufferOpen();
    h.WriteLn(QStringLiteral("lost"));
    h.WriteBufferCancel();
    EXPECT_EQ(h.Output(), QByteArray("a\r\n"));
    EXPECT_FALSE(h.WriteBufferingActive());
}

TEST(CvIOHandler, WriteBufferThresholdFlushesAsItGoes)
{
    TCvIOHandlerMemory h;
    h.WriteBufferOpen(8);
    h.Write(QByteArray("1234"));
    EXPECT_TRUE(h.Output().isEmpty());
    // 4 + 4 bytes reach the threshold of 8, which is enough to flush; the ninth byte then waits
    // for the close.
    h.Write(QByteArray("5678"));
    EXPECT_EQ(h.Output(), QByteArray("12345678"));
    h.Write(QByteArray("9"));
    h.WriteBufferClose();
    EXPECT_EQ(h.Output(), QByteArray("123456789"));
}

// The one write-buffer guard: it opens the buffer only when none is open, sends what it holds at
// Close, and at a failure discards it or keeps it as asked; an outer buffer stays its owner's.
TEST(CvIOHandler, WriteBufferScopeClosesOnSuccessAndDiscardsOrKeepsOnFailure)
{
    struct TRow {
        const char* Why;
        bool Closed;
        TCvWriteBufferScope::TOnFailure OnFailure;
        QByteArray Output;
    };
    const TRow rows[] = {
        {"closed", true, TCvWriteBufferScope::DiscardUnsent, "a\r\n"},
        {"failed, discarding", false, TCvWriteBufferScope::DiscardUnsent, ""},
        {"failed, keeping what was written", false, TCvWriteBufferScope::KeepWritten, "a\r\n"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Why);
        TCvIOHandlerMemory h;
        {
            TCvWriteBufferScope buffer(h, -1, row.OnFailure);
            EXPECT_TRUE(buffer.Owns());
            h.WriteLn(QStringLiteral("a"));
            EXPECT_TRUE(h.Output().isEmpty());
            // Without Close the guard's destructor ends the buffer as OnFailure asks, so the
            // output is compared only after the block.
            if (row.Closed)
                buffer.Close();
        }
        EXPECT_EQ(h.Output(), row.Output);
        EXPECT_FALSE(h.WriteBufferingActive());
    }

    TCvIOHandlerMemory h;
    h.WriteBufferOpen();
    {
        TCvWriteBufferScope inner(h);
        EXPECT_FALSE(inner.Owns());
        h.WriteLn(QStringLiteral("b"));
        inner.Close();
        EXPECT_TRUE(h.Output().isEmpty()) << "the outer buffer decides when to send";
        // Unlike Close, Send pushes the held bytes out even through a guard that does not own the
        // buffer, and leaves that buffer open.
        inner.Send();
        EXPECT_EQ(h.Output(), QByteArray("b\r\n"));
    }
    EXPECT_TRUE(h.WriteBufferingActive());
}

TEST(CvIOHandler, ReadLnSplitsAtLfAndDropsCrBeforeIt)
{
    TCvIOHandlerMemory h;
    // Only one CR before the LF is dropped, so "three" keeps its first. "last" has no line end and
    // is still returned, because the input ends there.
    h.SetInput("one\r\ntwo\nthree\r\r\nlast");
    EXPECT_EQ(h.ReadLn(), QStringLiteral("one"));
    EXPECT_EQ(h.ReadLn(), QStringLiteral("two"));
    EXPECT_EQ(h.ReadLn(), QStringLiteral("three\r"));
    EXPECT_EQ(h.ReadLn(), QStringLiteral("last"));
    EXPECT_THROW(h.ReadLn(), ECvConnClosedGracefully);
}

TEST(CvIOHandler, ReadLnMapsHighBytesToQuestionMarks)
{
    TCvIOHandlerMemory h;
    h.SetInput("250 caf\xc3\xa9\r\n");
    EXPECT_EQ(h.ReadLn(), QStringLiteral("250 caf??"));
}

TEST(CvIOHandler, ReadLnRefusesLinesLongerThanTheLimit)
{
    TCvIOHandlerMemory h;
    h.SetMaxLineLength(10);
    h.SetInput(QByteArray(10, 'a') + "\r\n" + QByteArray(11, 'b') + "\r\n");
    EXPECT_EQ(h.ReadLn(), QString(10, u'a'));
    EXPECT_THROW(h.ReadLn(), ECvReadLnMaxLineLengthExceeded);

    // No line end ever comes here, so the limit has to act on the bytes gathered so far.
    TCvIOHandlerMemory endless;
    endless.SetMaxLineLength(100);
    endless.SetInput(QByteArray(1000, 'x'));
    EXPECT_THROW(endless.ReadLn(), ECvReadLnMaxLineLengthExceeded);
}

TEST(CvIOHandler, ReadLnWaitSkipsBlankLinesUpToTheLimit)
{
    TCvIOHandlerMemory h;
    // The first call skips two blank lines and trims the third. Three blank lines then stand
    // before "x", so two attempts run out.
    h.SetInput("\r\n  \t\r\n  250 ok  \r\n\r\n\r\n\r\nx\r\n");
    EXPECT_EQ(h.ReadLnWait(), QStringLiteral("250 ok"));
    EXPECT_THROW(h.ReadLnWait(2), ECvReadLnWaitMaxAttemptsExceeded);
}

TEST(CvIOHandler, ConnectedUntilPeerClosedAndInputConsumed)
{
    TCvIOHandlerMemory h;
    h.SetInput("x\n");
    EXPECT_TRUE(h.Connected());
    h.ReadLn();
    EXPECT_FALSE(h.Connected());
    h.Close();
    EXPECT_FALSE(h.Opened());
    EXPECT_THROW(h.WriteLn(QStringLiteral("late")), ECvConnClosedGracefully);
}

TEST(CvIOHandler, DestinationSplitsAtLastColon)
{
    TCvIOHandlerMemory h;
    h.SetDestination(QStringLiteral("mail.example.org:587"));
    EXPECT_EQ(h.Host(), QStringLiteral("mail.example.org"));
    EXPECT_EQ(h.Port(), 587);
    // Text without a colon leaves the host set before.
    h.SetDestination(QStringLiteral("nohost"));
    EXPECT_EQ(h.Host(), QStringLiteral("mail.example.org"));
}

} // namespace
