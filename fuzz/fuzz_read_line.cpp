// Lines read from a peer: any byte sequence must give lines or a defined error, never a fault.
#include "platform/CvIOHandlerMemory.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    TCvIOHandlerMemory handler;
    handler.SetMaxLineLength(512);
    handler.SetInput(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
    try {
        for (;;)
            handler.ReadLnWait(64);
    } catch (const ECvException&) {
    }
    return 0;
}
