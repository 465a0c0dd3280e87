#pragma once
// Defines TCvEncoder3to4.
// The three-bytes-to-four-characters scheme with a configurable alphabet: every group of three
// input bytes becomes four characters of CodingTable; an incomplete final group is padded with
// FillChar. No line breaks are written: callers that need lines feed 57 bytes per call.

#include "coders/CvCoder.h"

#include <array>

class TCvEncoder3to4 : public TCvEncoder {
public:
    // The base64 alphabet of RFC 2045, the default of the raw block entry below.
    static constexpr char CBase64CodingTable[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    // ACodingTable must hold exactly 64 characters; throws ECvException otherwise.
    TCvEncoder3to4(const QByteArray& ACodingTable, char AFillChar);

    using TCvEncoder::Encode;
    void Encode(QIODevice& ASrcStream, QIODevice& ADestStream, qint64 ABytes = -1) override;

    QByteArray CodingTable() const;
    // Throws ECvException unless ACodingTable holds exactly 64 characters.
    void SetCodingTable(const QByteArray& ACodingTable);
    char FillChar() const { return FFillChar; }
    void SetFillChar(char AFillChar) { FFillChar = AFillChar; }

    static constexpr qsizetype EncodedLength(qsizetype ALength) { return (ALength + 2) / 3 * 4; }

    // Encodes ALength bytes of ASrc into ADest, which must have room for EncodedLength(ALength)
    // characters; returns that count. Allocates nothing: the message writer calls it per line.
    // ACodingTable must point at 64 characters.
    static qsizetype EncodeBlock(const char* ASrc, qsizetype ALength, char* ADest,
                                 const char* ACodingTable = CBase64CodingTable,
                                 char AFillChar = '=');

private:
    std::array<char, 64> FCodingTable{};
    char FFillChar;
};
