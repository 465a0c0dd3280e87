/*
 * Sends output straight to a Qt device and has no input side.
 */
#include "platform/CvIOHandlerDevice.h"

#include "platform/CvTextFile.h"

#include <QIODevice>

TCvIOHandlerDevice::TCvIOHandlerDevice(QIODevice& ADevice) : FDevice(ADevice)
{
    // Opened here, so callers can write right after construction.
    Open();
}

void TCvIOHandlerDevice::WriteDirect(const char* AData, qsizetype ALength)
{
    // A partial write counts as a failure too.
    if (FDevice.write(AData, ALength) != ALength)
        throw ECvFileError(QStringLiteral("Cannot write: %1").arg(FDevice.errorString()));
}

qsizetype TCvIOHandlerDevice::ReadFromSource(char*, qsizetype, const TCvDeadline&)
{
    return 0;
}
