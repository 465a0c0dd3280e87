#pragma once
// A socket handler that can run TLS over its connection. With PassThrough() true (the default)
// bytes pass in clear. Setting it false on an open connection runs the TLS client handshake
// over that connection; from then on everything is encrypted. Setting it false before Open()
// makes Open() handshake right after connecting (implicit TLS).

#include "platform/CvIOHandlerSocket.h"

class TCvSSLIOHandlerSocketBase : public TCvIOHandlerSocket {
public:
    bool PassThrough() const { return FPassThrough; }
    // Throws what StartTLS() throws; the handler is closed by then and PassThrough() stays true.
    void SetPassThrough(bool AValue);

protected:
    // The client handshake over the open connection. On failure: closes the handler, throws.
    virtual void StartTLS() = 0;
    // Ends the TLS session (if any) and goes on in clear.
    virtual void EndTLS() noexcept = 0;

private:
    bool FPassThrough = true;
};
