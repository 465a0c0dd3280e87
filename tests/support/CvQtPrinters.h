#pragma once
// Readable failure messages for Qt texts in every test program: GoogleTest finds these printers
// by overload resolution at the call site.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QByteArray& ABytes, std::ostream* AOut)
{
    *AOut << '"' << ABytes.toStdString() << '"';
}

inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

inline void PrintTo(const QStringList& ALines, std::ostream* AOut)
{
    *AOut << '[';
    for (qsizetype i = 0; i < ALines.size(); ++i) {
        if (i > 0)
            *AOut << ", ";
        PrintTo(ALines[i], AOut);
    }
    *AOut << ']';
}
