#pragma once
// A text as one word of a POSIX shell command line, for tests that run a tool through the shell.

#include <QByteArray>
#include <QString>

// AText in single quotes, each single quote in it closed, escaped and reopened.
inline QByteArray CvShellQuoted(const QString& AText)
{
    return "'" + AText.toLocal8Bit().replace("'", "'\\''") + "'";
}
