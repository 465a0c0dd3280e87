#include "platform/ui/CvUserInterface.h"

#include "platform/CvException.h"

QString CvExceptionText(const std::exception& AError)
{
    if (const auto* Own = dynamic_cast<const ECvException*>(&AError))
        return Own->Message();
    return QString::fromLocal8Bit(AError.what());
}

void TCvUserInterface::ShowUnhandledError(const QString& AText) noexcept
{
    try {
        ShowMessage(TCvMessageKind::Error, AText);
    } catch (...) {
        // Nothing is left to report an error of the error box itself to.
    }
}
