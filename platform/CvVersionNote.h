#pragma once
// Reads the version the build wrote into an executable as an ELF note (section
// ".note.corvelle.version", owner "Corvelle", type 1, four little-endian 16-bit values).
// The file is untrusted input: every offset and size is checked; a malformed file has no version.

#include <QString>
#include <QtGlobal>
#include <optional>

struct TCvVersionNote {
    quint16 Major, Minor, Release, Build;
};

// The version note of the file at AExecutablePath; nullopt when the file cannot be read, is not
// ELF, or has no such note. Never throws.
std::optional<TCvVersionNote> CvReadVersionNote(const QString& AExecutablePath);
