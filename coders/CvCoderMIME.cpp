/*
 * Hands the Base64 alphabet and "=" padding to the 3-to-4 encoder.
 */
#include "coders/CvCoderMIME.h"

TCvEncoderMIME::TCvEncoderMIME() : TCvEncoder3to4(QByteArray(CBase64CodingTable), '=') {}
