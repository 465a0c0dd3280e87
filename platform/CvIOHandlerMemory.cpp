/*
 * Stands in for a connection with two byte arrays: writes append to one, reads copy from the other
 * and advance a position that marks how much has been consumed.
 */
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
    const qsizetype n = qMin(AMax, FPending.size() - FPendingPos);
    if (n > 0)
        std::memcpy(AData, FPending.constData() + FPendingPos, size_t(n));
    FPendingPos += n;
    return n;
}

bool TCvIOHandlerMemory::PeerClosed()
{
    return FPendingPos >= FPending.size();
}
