#pragma once
// Defines TCvEncoderMIME.
// Base64 (RFC 2045) without line breaks. The message writer encodes 57 bytes per call to get
// lines of 76 characters; the SMTP login encodes the user name and password as one string each.

#include "coders/CvCoder3to4.h"

class TCvEncoderMIME : public TCvEncoder3to4, public TCvEncoderClassForms<TCvEncoderMIME> {
public:
    TCvEncoderMIME();
};
