#pragma once
// The size of a message as it is sent after DATA, for the SIZE parameter of MAIL FROM: the
// octets from the first header line to the last line break, without the dot-stuffing and the
// final "." (RFC 1870, 3).
//
// The writer itself writes the message into a counter, so the figure is the one the server will
// see; nothing is held in memory, and a base64 attachment is not read: its encoded size follows
// from its size. Measuring changes the message as writing does (generated header with its
// Message-ID, part defaults, the text part made of the body); a write that follows gives the
// same text, the Date a moment later. The attachments' load streams are left open at their start
// for that write. Throws what writing throws (an attachment that cannot be opened, say).

#include <QtGlobal>

class TCvMessage;

qint64 CvMessageSize(TCvMessage& AMsg);
