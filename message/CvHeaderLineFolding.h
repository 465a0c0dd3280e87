#pragma once
// Folding of one header line: breaks after the last space, tab or comma once the line passes
// AFoldLength columns, never inside a double-quoted string, and always where the line already
// holds CR LF and a space. Continuation lines begin with one space; trailing blanks are removed.
// A run without break characters is never cut, so a line may stay longer than AFoldLength.

#include <QString>
#include <QStringList>

QStringList WrapHeaderLine(const QString& ALine, int AFoldLength);

bool IsLineBreak(QChar AChar);

// ALine with every CR or LF that does not belong to a fold (CR LF and a blank) made a blank:
// a value must not end its header or start a header line of its own.
QString WithoutBareLineBreaks(const QString& ALine);
