#pragma once
// An I/O handler whose connection is memory: what is written is collected in Output(), and
// reads are served from the bytes given to SetInput(). Used to compose a message as text and by
// tests that script a peer. It is open from construction; after the input is used up the "peer"
// counts as closed. A read returns at most one line of the input.

#include "platform/CvIOHandler.h"

class TCvIOHandlerMemory : public TCvIOHandler {
public:
    TCvIOHandlerMemory();

    const QByteArray& Output() const { return FOutput; }
    QByteArray TakeOutput();
    // Bytes that later reads return, after any not yet read.
    void SetInput(const QByteArray& AInput);

protected:
    void WriteDirect(const char* AData, qsizetype ALength) override;
    qsizetype ReadFromSource(char* AData, qsizetype AMax, const TCvDeadline& ADeadline) override;
    bool PeerClosed() override;

private:
    QByteArray FOutput;
    QByteArray FPending;
    qsizetype FPendingPos = 0;
};
