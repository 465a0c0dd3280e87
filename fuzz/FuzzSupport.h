#pragma once
// What every fuzz target shares: the input as bytes, lines or text; a check that stops the run
// with a readable report; and a scratch folder for targets that need files.
//
// A failed check calls abort(), which libFuzzer reports as a crash and saves the input.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QByteArray FuzzBytes(const uint8_t* AData, size_t ASize)
{
    return QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize));
}

// The input as UTF-8 text; invalid sequences become U+FFFD, so the text is always well formed.
inline QString FuzzText(const uint8_t* AData, size_t ASize)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
}

// Pieces of the input separated by a bare LF; a CR LF stays inside its piece, so pieces may hold
// line breaks (and the CR LF SP of a fold).
inline QStringList FuzzPieces(const QString& AText)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < AText.size(); ++i)
        if (AText[i] == u'\n' && (i == 0 || AText[i - 1] != u'\r')) {
            pieces << AText.mid(start, i - start);
            start = i + 1;
        }
    pieces << AText.mid(start);
    return pieces;
}

// Shows a text with its control characters visible, for the report of a failed check.
inline QByteArray FuzzShow(const QString& AText)
{
    QByteArray shown;
    for (const QChar c : AText) {
        if (c.unicode() < 32 || c.unicode() == 127)
            shown += "\\x" + QByteArray::number(c.unicode(), 16).rightJustified(2, '0');
        else
            shown += QString(c).toUtf8();
    }
    return shown;
}

[[noreturn]] inline void FuzzFail(const char* AWhat, const QString& ADetail = QString())
{
    std::fprintf(stderr, "\n*** fuzz check failed: %s\n%s\n", AWhat, FuzzShow(ADetail).constData());
    std::fflush(stderr);
    std::abort();
}

inline void FuzzCheck(bool ACondition, const char* AWhat, const QString& ADetail = QString())
{
    if (!ACondition)
        FuzzFail(AWhat, ADetail);
}

// A folder of its own under the system's temporary folder, made once per process and removed
// at its normal end. Targets overwrite or remove their files for every input, so nothing one
// input leaves there changes what the next one does.
inline QString FuzzScratchDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/corvelle-fuzz-XXXXXX"));
    if (!dir.isValid())
        FuzzFail("cannot make a temporary folder");
    return dir.path();
}

// Points the home folder and the XDG folders into the scratch folder, so nothing the code under
// test or the toolkit keeps per user (key files, caches, runtime files) lands outside it. Call
// before anything reads them.
inline void FuzzKeepUserFoldersInScratch()
{
    const QByteArray scratch = QFile::encodeName(FuzzScratchDir());
    qputenv("HOME", scratch);
    qputenv("XDG_CONFIG_HOME", scratch + "/config");
    qputenv("XDG_DATA_HOME", scratch + "/data");
    qputenv("XDG_CACHE_HOME", scratch + "/cache");
    qputenv("XDG_RUNTIME_DIR", scratch); // made private (0700) by QTemporaryDir
}
