/*
 * Switches TLS on or off, recording the new state only after StartTLS() returns.
 */
#include "platform/CvSSLIOHandlerSocketBase.h"

void TCvSSLIOHandlerSocketBase::SetPassThrough(bool AValue)
{
    if (AValue == FPassThrough)
        return;
    if (Opened()) {
        if (AValue)
            EndTLS();
        else
            StartTLS();
    }
    FPassThrough = AValue;
}
