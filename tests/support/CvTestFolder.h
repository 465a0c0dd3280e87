#pragma once
// A temporary folder of a test's own, removed with it: the files a test gives a tool or the
// window (job, body, lists) are named and written here.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TCvTestFolder {
protected:
    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    // Writes the file whole; one that cannot be opened fails the test.
    void WriteFile(const QString& AName, const QByteArray& ABytes) const
    {
        QFile file(Path(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
    }

    QTemporaryDir FDir;
};
