#include "platform/CvIOHandlerMemory.h"

#include <cstring>

TCvIOHandlerMemory::TCvIOHandlerMemory()
{
    Open();
}

QByteArray TCvIOHandlerMemory::TakeOutput()
{
    QByteArray out;
    out.swap(FOutput);
    return out;
}

void TCvIOHandlerMemory::SetInput(const QByteArray& AInput)
{
    // Drops what was already read: with "abcd" pending and position 3, adding "ef" leaves "def".
    FPending = FPending.mid(FPendingPos) + AInput;
    FPendingPos = 0;
}

void TCvIOHandlerMemory::WriteDirect(const char* AData, qsizetype ALength)
{
    FOutput.append(AData, ALength);
}

qsizetype TCvIOHandlerMemory::ReadFromSource(char* AData, qsizetype AMax, const TCvDeadline&)
{
    // One line at a time, as a peer that answers each command when it is asked: input a reader
    // did not ask for yet stays with the peer, so that what arrives early can be told apart.
    qsizetype available = FPending.size() - FPendingPos;
    const qsizetype lf = FPending.indexOf('\n', FPendingPos);
    if (lf >= 0)
        available = lf + 1 - FPendingPos;
    const qsizetype n = qMin(AMax, available);
    if (n > 0)
        std::memcpy(AData, FPending.constData() + FPendingPos, size_t(n));
    FPendingPos += n;
    return n;
}

bool TCvIOHandlerMemory::PeerClosed()
{
    return FPendingPos >= FPending.size();
}
