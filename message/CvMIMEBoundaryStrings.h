#pragma once
// MIME boundaries: 34 characters from "0"-"9", "A"-"Z", "a"-"z" with "=_" at a random place
// (positions 1 to 33). The "=" guarantees that no line of base64 or quoted-printable content
// can equal a boundary line. Drawn from the process-wide generator, seeded once from
// std::random_device; safe to call from any thread.

#include <QChar>
#include <QString>

class TCvMIMEBoundaryStrings {
public:
    static QString GenerateBoundary();
    static QChar GenerateRandomChar();
};
