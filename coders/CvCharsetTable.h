#pragma once
// Defines TCvCharsetRow and the charset table.
// The character-set table: charset names (IANA names and aliases, then platform names) with their
// Windows code pages, and what the message writer derives from a charset name: the byte encoding
// of body text and the default header charset for the system's language.
//
// Charset names come from messages, templates and peers: any text is accepted; a name that is not
// in the table (or is empty) is row 0, which has no code page. Nothing here throws.

#include "platform/CvByteEncoding.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <memory>

struct TCvCharsetRow {
    const char* Name;
    quint16 CodePage; // 0: the platform has none
};

constexpr int CharsetTableSize = 912;

// Rows that other code refers to by number.
enum TCvCharsetRowNumber : int {
    csrUnknown = 0,
    csrUSASCII = 1,
    csrEUCKR = 62,
    csrISO2022JP = 63,
    csrISO88591 = 223,
    csrKOI8R = 624,
    csrUTF16 = 680,
    csrUTF8 = 688,
    csrISO885915 = 697,
    csrShiftJIS = 713,
    csrEUCJP = 716,
    csrUnicode11 = 819,
    csrUTF7 = 822,
    csrGB2312 = 879,
    csrBig5 = 881,
    csrWindows1251 = 901,
    csrWindows1252 = 902,
};

// Row ARow; throws std::out_of_range outside 0 to CharsetTableSize - 1.
const TCvCharsetRow& CharsetTable(int ARow);
QString CharsetName(int ARow);

// The first row whose name equals ACharSet ignoring case; 0 when none does.
int CharsetIndex(const QString& ACharSet);
// The code page of CharsetIndex(ACharSet); 0 when unknown or without one.
quint16 CodePageOfCharset(const QString& ACharSet);

// A new encoding for body text in ACharSet: ASCII for code page 20127, UTF-8 for 65001, the
// platform's conversion for other code pages it can convert, and the 8-bit rule (codes below
// 256 become that byte, others "?") for an empty or unknown name or a code page it cannot.
std::unique_ptr<TCvByteEncoding> CharsetToByteEncoding(const QString& ACharSet);

// The row of the default header charset for ALocale's language: GB2312 (Chinese, simplified
// script or mainland China and Singapore), Big5 (other Chinese), ISO-2022-JP (Japanese), csEUCKR
// (Korean), KOI8-R (Russian), windows-1251 (Ukrainian), UNICODE-1-1 (all others).
int CharsetRowForLocale(const QLocale& ALocale);
// CharsetRowForLocale of the system locale, read once per process.
int DefaultCharSetForLocale();
