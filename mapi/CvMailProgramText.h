#pragma once
// The message text as a sendmail-compatible program reads it on its standard input.
//
// The message writer produces the text of the SMTP DATA phase: lines ending in CR LF, text lines
// that begin with "." sent with one more "." in front. A mail program run with -i takes its input
// literally, in the system's line convention, and does the SMTP encoding itself. So the extra
// "." comes off again and every line ends in LF. This is exact because the writer never starts a
// line with "." other than by stuffing (header, boundary, base64 and quoted-printable lines never
// begin with one) and never writes a CR outside a CR LF.

#include <QByteArray>
#include <QByteArrayView>

// The same, piece by piece as the writer hands the text over: where a line begins is carried
// from one piece to the next, so any cut gives the same result as the whole text at once.
class TCvMailProgramText {
public:
    // Appends the program's form of APiece to VOut.
    void Convert(QByteArrayView APiece, QByteArray& VOut);

private:
    bool FLineStart = true;
};

QByteArray CvMailProgramText(const QByteArray& AMessageText);
