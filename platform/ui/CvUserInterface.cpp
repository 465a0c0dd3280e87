#include "platform/ui/CvUserInterface.h"

#include "platform/CvException.h"

#include <cstdio>

void TCvUserInterface::ShowUnhandledError(const QString& AText) noexcept
{
    try {
        ShowMessage(TCvMessageKind::Error, AText);
    } catch (...) {
        // Nothing is left to report an error of the error box itself to.
    }
}

void TCvUserInterface::WriteUnhandledError(const QString& AText) noexcept
{
    try {
        WriteToStandardError(AText);
    } catch (...) {
        // As above: nowhere is left to report it.
    }
}

void TCvUserInterface::WriteToStandardError(const QString& AText)
{
    const QByteArray Line = QStringLiteral("Corvelle: %1\n").arg(AText).toLocal8Bit();
    std::fwrite(Line.constData(), 1, size_t(Line.size()), stderr);
    std::fflush(stderr);
}
