/*
 * Encode reads the source in blocks, finds the line ends and passes the other bytes to a
 * TQuotedPrintableWriter, which escapes them, breaks long lines and collects the output in a
 * buffer. The writer keeps the state of the current line between calls. Finish has to come last:
 * it closes an open line and writes out what the buffer still holds.
 */
#include "coders/CvCoderQuotedPrintable.h"

namespace {

constexpr int CSoftBreakAt = 70;
constexpr qint64 CBlockSize = 16384;

// Encodes the bytes of source lines into buffered output. Blanks are held back one byte, until
// it is known whether they end their line.
class TQuotedPrintableWriter {
public:
    using WriteFn = void (*)(QIODevice&, const char*, qint64);

    TQuotedPrintableWriter(QIODevice& ADest, WriteFn AWrite) : FDest(ADest), FWrite(AWrite) {}

    void LineByte(unsigned char AByte)
    {
        FInLine = true;
        // Released first, so that FCount is up to date for the "." test below: in " ." the blank
        // already stands on the line and the "." stays literal.
        ReleaseBlank(false);
        if (AByte == ' ' || AByte == '\t')
            FHeldBlank = AByte;
        else if (AByte >= 33 && AByte <= 126 && AByte != '=' && !(AByte == '.' && FCount == 0))
            Literal(AByte);
        else
            Escaped(AByte);
    }

    void EndLine()
    {
        ReleaseBlank(true);
        Put("\r\n", 2);
        FCount = 0;
        FInLine = false;
    }

    // A source that does not end with a line end still gets one.
    void Finish()
    {
        if (FInLine)
            EndLine();
        Flush();
    }

private:
    void ReleaseBlank(bool AEndsLine)
    {
        if (FHeldBlank == 0)
            return;
        const unsigned char blank = FHeldBlank;
        FHeldBlank = 0;
        if (AEndsLine)
            Escaped(blank);
        else
            Literal(blank);
    }

    void Literal(unsigned char AByte)
    {
        const char c = char(AByte);
        Put(&c, 1);
        Counted(1);
    }

    void Escaped(unsigned char AByte)
    {
        static constexpr char CHex[] = "0123456789ABCDEF";
        const char escaped[3] = {'=', CHex[AByte >> 4], CHex[AByte & 15]};
        Put(escaped, 3);
        Counted(3);
    }

    void Counted(int AWritten)
    {
        // From 69, an escape brings the count to 72 and the "=" makes 73. Counting follows the
        // whole escape, so no break can fall inside "=XX".
        FCount += AWritten;
        if (FCount >= CSoftBreakAt) {
            Put("=\r\n", 3);
            FCount = 0;
        }
    }

    void Put(const char* AData, int ALength)
    {
        // ALength is at most 3 here, so it fits after a flush.
        if (FFill + ALength > qint64(sizeof(FOut)))
            Flush();
        for (int i = 0; i < ALength; ++i)
            FOut[FFill++] = AData[i];
    }

    void Flush()
    {
        if (FFill > 0)
            FWrite(FDest, FOut, FFill);
        FFill = 0;
    }

    QIODevice& FDest;
    WriteFn FWrite;
    char FOut[CBlockSize];
    qint64 FFill = 0;
    int FCount = 0;
    unsigned char FHeldBlank = 0;
    bool FInLine = false;
};

} // namespace

void TCvEncoderQuotedPrintable::Encode(QIODevice& ASrcStream, QIODevice& ADestStream,
                                       qint64 /*ABytes*/)
{
    TQuotedPrintableWriter writer(ADestStream, &TCvEncoder::WriteDest);
    char input[CBlockSize];
    // Kept outside the read loop, so that a CR at the end of one block and an LF at the start of
    // the next still count as one line end.
    bool afterCR = false;
    for (;;) {
        const qint64 got = ReadSource(ASrcStream, input, CBlockSize);
        if (got == 0)
            break;
        for (qint64 i = 0; i < got; ++i) {
            const auto byte = static_cast<unsigned char>(input[i]);
            if (byte == '\n' && afterCR) {
                afterCR = false; // second half of CR LF
                continue;
            }
            afterCR = byte == '\r';
            if (byte == '\r' || byte == '\n')
                writer.EndLine();
            else
                writer.LineByte(byte);
        }
    }
    writer.Finish();
}
