/*
 * Encodes a stream in chunks, turning three bytes into four characters of a 64-character table.
 * Encode reads a chunk, passes it to the stateless EncodeBlock and writes the result, so memory
 * use stays fixed whatever the input size.
 */
#include "coders/CvCoder3to4.h"

#include <algorithm>
#include <limits>

namespace {

// 1024 groups make 3072 input bytes and 4096 output characters per chunk, both held on the stack.
constexpr qsizetype CGroupsPerChunk = 1024;

} // namespace

TCvEncoder3to4::TCvEncoder3to4(const QByteArray& ACodingTable, char AFillChar)
    : FFillChar(AFillChar)
{
    SetCodingTable(ACodingTable);
}

QByteArray TCvEncoder3to4::CodingTable() const
{
    return QByteArray(FCodingTable.data(), qsizetype(FCodingTable.size()));
}

void TCvEncoder3to4::SetCodingTable(const QByteArray& ACodingTable)
{
    // The table is indexed with 6-bit values, 0 to 63, without further checks, so exactly 64
    // entries are required.
    if (ACodingTable.size() != qsizetype(FCodingTable.size()))
        throw ECvException(QStringLiteral("A coding table must hold 64 characters."));
    std::copy(ACodingTable.cbegin(), ACodingTable.cend(), FCodingTable.begin());
}

qsizetype TCvEncoder3to4::EncodeBlock(const char* ASrc, qsizetype ALength, char* ADest,
                                      const char* ACodingTable, char AFillChar)
{
    // Unsigned bytes keep the shifts below from giving negative table indexes for values from 128
    // up.
    const auto* src = reinterpret_cast<const unsigned char*>(ASrc);
    char* dest = ADest;
    qsizetype i = 0;
    // With the base64 table, bytes 77, 97, 110 give indexes 19, 22, 5, 46: "TWFu".
    for (; i + 3 <= ALength; i += 3) {
        const unsigned b0 = src[i], b1 = src[i + 1], b2 = src[i + 2];
        *dest++ = ACodingTable[b0 >> 2];
        *dest++ = ACodingTable[((b0 & 3) << 4) | (b1 >> 4)];
        *dest++ = ACodingTable[((b1 & 15) << 2) | (b2 >> 6)];
        *dest++ = ACodingTable[b2 & 63];
    }
    const qsizetype tail = ALength - i;
    if (tail > 0) {
        // A missing second byte counts as zero bits: 77 alone gives indexes 19 and 16, then two
        // fills, "TQ==".
        const unsigned b0 = src[i], b1 = tail > 1 ? src[i + 1] : 0;
        *dest++ = ACodingTable[b0 >> 2];
        *dest++ = ACodingTable[((b0 & 3) << 4) | (b1 >> 4)];
        *dest++ = tail > 1 ? ACodingTable[(b1 & 15) << 2] : AFillChar;
        *dest++ = AFillChar;
    }
    return dest - ADest;
}

void TCvEncoder3to4::Encode(QIODevice& ASrcStream, QIODevice& ADestStream, qint64 ABytes)
{
    // Whole groups per chunk, so fill characters can only appear after the last one.
    char input[3 * CGroupsPerChunk];
    char output[4 * CGroupsPerChunk];
    qint64 remaining = ABytes < 0 ? std::numeric_limits<qint64>::max() : ABytes;
    while (remaining > 0) {
        const qint64 wanted = std::min<qint64>(remaining, qint64(sizeof(input)));
        const qint64 got = ReadSource(ASrcStream, input, wanted);
        if (got == 0)
            break;
        WriteDest(ADestStream, output,
                  EncodeBlock(input, got, output, FCodingTable.data(), FFillChar));
        // ReadSource returns less than asked only at the end of the source, so an incomplete group
        // is always the last one written.
        if (got < wanted)
            break;
        remaining -= got;
    }
}
