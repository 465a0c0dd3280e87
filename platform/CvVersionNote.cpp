#include "platform/CvVersionNote.h"
std::optional<TCvVersionNote> CvReadVersionNote(const QString&)
{
    return std::nullopt;
}
