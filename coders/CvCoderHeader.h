#pragma once
// RFC 2047 encoding of header text and address lists.
//
// Header text, display names and charset names are untrusted input (users, templates): every
// text is accepted. Words that hold bytes outside printable ASCII (or the given specials) become
// encoded-words "=?charset?B?...?=" or "=?charset?Q?...?=", cut at 75 columns into several words
// separated by CR LF and a space; a word never splits a character of the charset (UTF-8
// sequences and the two-byte characters of Shift_JIS, GB2312/GBK, Big5 and EUC-KR stay whole).
// Addresses themselves are never encoded or checked.
//
// Throws ECvHeaderEncodeError when no header coder accepts the charset.

#include "platform/CvException.h"

#include <QByteArray>
#include <QChar>
#include <QString>

class TCvEMailAddressItem;
class TCvEMailAddressList;

CV_DECLARE_EXCEPTION(ECvHeaderEncodeError, ECvException)

// The specials of a display name: a name holding any of these is encoded with them, not quoted.
inline constexpr char16_t CvAddressNameSpecials[] = u"()[]<>:;.,@\\\"";

// AText in the bytes of ACharSet, converted by the coder HeaderCoderList() picks for it.
QByteArray HeaderTextToBytes(const QString& ACharSet, const QString& AText);

// AText as a header value: plain words stay, runs of words that need encoding become
// encoded-words. AHeaderEncoding: "B" base64 words, "Q" Q words, "8" the charset's bytes as they
// are (one character per byte); any other letter is taken as "B". Characters of ASpecials force
// encoding and are escaped in Q words. When ACharSet cannot hold every character of AText, the
// text is written in UTF-8 instead, so that no character is lost; so is text in a charset that
// switches modes (ISO-2022-JP) when a run of it needs more than one encoded-word, as such words
// cannot be cut apart. AFirstColumn is where the value starts on its line (after "Subject: ",
// say): the first encoded-word is cut so that its line stays within 75 columns.
QString EncodeHeaderText(const QString& AText, const QString& ASpecials, QChar AHeaderEncoding,
                         const QString& ACharSet, int AFirstColumn = 0);

// One address: the bare address without a name; otherwise the name (quoted when plain ASCII,
// with a backslash before each backslash and double quote; encoded with the address specials
// when it holds characters below 32 or from 127 up), a blank and the address in angle brackets.
// With AUseAddressForName an item without name first gets its address as name (the item is
// changed). AFirstColumn as for EncodeHeaderText.
QString EncodeAddressEntry(TCvEMailAddressItem& AItem, QChar AHeaderEncoding,
                           const QString& ACharSet, bool AUseAddressForName, int AFirstColumn = 0);

// EncodeAddressEntry of every item, joined by ", "; empty for an empty list. AFirstColumn applies
// to the first item.
QString EncodeAddressList(TCvEMailAddressList& AList, QChar AHeaderEncoding,
                          const QString& ACharSet, bool AUseAddressForName, int AFirstColumn = 0);
