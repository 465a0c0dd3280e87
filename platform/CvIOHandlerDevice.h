#pragma once
// A write-only I/O handler over a Qt device (a file being saved, say): what is written goes to
// the device as it is, so a message of any size passes through in constant memory. Reading
// finds the peer closed. A device that refuses bytes throws ECvFileError with its reason.

#include "platform/CvIOHandler.h"

class QIODevice;

class TCvIOHandlerDevice : public TCvIOHandler {
public:
    // ADevice is open for writing and must outlive the handler.
    explicit TCvIOHandlerDevice(QIODevice& ADevice);

protected:
    void WriteDirect(const char* AData, qsizetype ALength) override;
    qsizetype ReadFromSource(char* AData, qsizetype AMax, const TCvDeadline& ADeadline) override;
    bool PeerClosed() override { return true; }

private:
    QIODevice& FDevice;
};
