#pragma once
// Chooses a form in which the body of a composed message reaches its reader intact.
//
// Raw body lines are only safe for 7-bit text in lines of at most 998 characters (RFC 5322,
// 2.1.1): anything else would lose characters (those above 255 become "?"), arrive in an
// undeclared charset, or be refused by the server. Such a body is sent as UTF-8 instead: without
// parts as a quoted-printable "text/plain" message, with parts through the text part that the
// writer converts the body into, which takes over the message's charset. A plain ASCII body of
// ordinary lines is left as it is. Never throws.

class TCvMessage;

// The longest line a message may carry, without its CR LF.
constexpr int CvMaxMessageLineLength = 998;

// Call once the body and the parts are in place. True when the form was changed.
bool CvUseTransparentBodyForm(TCvMessage& AMsg);
