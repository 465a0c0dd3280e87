#pragma once
// Addresses a message is delivered from and to: typed address text read strictly, and the check
// every envelope address passes before it goes between "<" and ">" of MAIL FROM or RCPT TO (or
// onto a mail program's command line).
//
// An envelope address is valid when it is printable ASCII (a mail program or server without
// SMTPUTF8 would otherwise get "?" in place of a character), holds no "<" or ">", no blank
// outside quotes, exactly one "@" outside quotes with a non-empty local part before it and a
// non-empty domain after it. A quoted local part ("john doe"@example.org) is the whole local
// part and is kept whole, quotes included. Nothing else about the domain is judged: whether it
// exists is for the server to find out.
//
// All text here is untrusted (typed by users, read from files). The parsers never throw: they
// say whether the text was exactly what they accept and fill their results only then.

#include "platform/CvException.h"

#include <QString>

class TCvEMailAddressItem;
class TCvEMailAddressList;

// The message is CvInvalidAddressText of the refused text.
CV_DECLARE_EXCEPTION(ECvInvalidEMailAddress, ECvException)

// "'<AText>' is not a valid e-mail address".
QString CvInvalidAddressText(const QString& AText);

bool CvIsValidEnvelopeAddress(const QString& AAddress);
// Throws ECvInvalidEMailAddress unless CvIsValidEnvelopeAddress(AAddress).
void CvCheckEnvelopeAddress(const QString& AAddress);

// AText (blanks around it ignored) as exactly one address with an optional display name:
// "addr", "<addr>", "Name <addr>" or "\"Quoted Name\" <addr>". A display name that is one quoted
// string loses its quotes and escapes; any other is kept as typed. A name holding control
// characters, text after the ">", or an address that is not valid make the result false.
bool CvParseMailbox(const QString& AText, TCvEMailAddressItem& VItem);

// AText as addresses separated by "," or ";" (outside quotes and angle brackets); empty entries
// are skipped and a group's "Name:" is dropped. False when an entry is not a valid address (it
// goes to *VInvalid, trimmed) or when there is no address at all (*VInvalid gets AText trimmed);
// VList is replaced only on success.
bool CvParseMailboxList(const QString& AText, TCvEMailAddressList& VList,
                        QString* VInvalid = nullptr);
