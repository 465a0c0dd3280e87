#pragma once
// Reading a whole file that anyone may have put under its name (the settings file, the files of
// a run folder): only a regular file is read (a link to one is followed), opened without waiting,
// up to a size bound. A FIFO would block the reader for ever and a device such as /dev/zero would
// never end; neither is waited on nor read. Any thread; never throws.

#include <QByteArray>
#include <QString>

enum class TCvRegularFileResult { Read, Missing, NotRegular, TooLarge, Failed };

struct TCvRegularFile {
    TCvRegularFileResult Result = TCvRegularFileResult::Missing;
    QByteArray Bytes;    // the whole file when Read
    int SystemError = 0; // errno of a failed open or read
};

// The file's bytes, read until its end (it may grow meanwhile) but never beyond ALimit.
TCvRegularFile CvReadRegularFile(const QString& AFileName, qint64 ALimit);

// Why AFile was not read, to follow the file's name in a sentence: "is not a regular file",
// "is larger than 256 MiB", "is missing", "cannot be read (<system reason>)"; empty when read.
QString CvRegularFileProblem(const TCvRegularFile& AFile, qint64 ALimit);

// Whether AFileName names a regular file (a link to one is followed) that this process can open
// for reading; opened without waiting (a FIFO is no regular file) and closed at once.
bool CvIsReadableRegularFile(const QString& AFileName);
