#include "platform/ui/CvUserInterface.h"

#include "platform/CvException.h"


void TCvUserInterface::ShowUnhandledError(const QString& AText) noexcept
{
    try {
        ShowMessage(TCvMessageKind::Error, AText);
    } catch (...) {
        // Nothing is left to report an error of the error box itself to.
    }
}
