#pragma once
// Turns the records of a MapiMessage into a message for this program's message writer and the
// list of envelope recipients.
//
// Everything in the records is untrusted text in the ANSI code page (UTF-8). Subject and note
// text become the message's subject and body lines, the originator its From address (with
// lpszName as display name when that is not the address itself), recipients of class MAPI_TO
// and MAPI_CC its "To" and "Cc" lines and MAPI_BCC recipients travel in the envelope only. A
// recipient's address is the text after "SMTP:" in lpszAddress (its name when the record has no
// address) and is read as an address list (CvParseMailboxList), so one record may hold several
// addresses; the originator's is read as one address (CvParseMailbox). Each file record becomes a
// file attachment; the files are not read here, only checked to exist, each within the answer
// bound of CvBoundedFile.h. The result is a Simple MAPI return code; the only errors thrown are
// ECvFileNoAnswer (a file system that gave no answer) and ECvCancelled (the current cancellation
// ended that wait).

#include "mapi/CvMapi.h"

class TCvMessage;
class TCvEMailAddressList;

// SUCCESS_SUCCESS when the message is filled, else MAPI_E_BAD_RECIPTYPE (a class other than
// To, Cc or Bcc), MAPI_E_UNKNOWN_RECIPIENT (an address type other than SMTP, or a recipient
// text that is not a list of valid addresses), MAPI_E_INVALID_RECIPS (no recipient at all),
// MAPI_E_ATTACHMENT_NOT_FOUND (a file that is not there), MAPI_E_FAILURE (records that are
// inconsistent, e.g. a count without an array, or an originator that is not a valid address).
ULONG CvReadMapiMessage(const MapiMessage& AMessage, TCvMessage& VMessage,
                        TCvEMailAddressList& VRecipients);
