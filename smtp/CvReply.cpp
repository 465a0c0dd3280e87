/*
 * Holds the part of a server reply that does not depend on its form: a code kept as text and the
 * lines of text. SetReply goes through SetCode, which checks with the virtual IsValidCode and
 * empties the old reply through the virtual Clear before the new text is stored.
 */
#include "smtp/CvReply.h"

#include <QRegularExpression>

void TCvReply::SetCode(const QString& ACode)
{
    if (ACode == FCode)
        return;
    // Checked before Clear, so a refused code leaves the previous code and text in place.
    if (!IsValidCode(ACode))
        throw ECvException(QStringLiteral("Reply Code is not valid: %1").arg(ACode));
    Clear();
    FCode = ACode;
}

int TCvReply::NumericCode() const
{
    bool ok = false;
    const int value = FCode.trimmed().toInt(&ok);
    return ok ? value : 0;
}

void TCvReply::Clear()
{
    FText.clear();
    FCode.clear();
}

void TCvReply::SetReply(const QString& ACode, const QString& AText)
{
    SetCode(ACode);
    // CR LF comes first in the pattern; otherwise it would count as two breaks. "a\r\nb\r\n"
    // splits into "a", "b" and "", and the last is dropped below.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = AText.split(lineBreak);
    // Like a line list's text: a final line break does not start another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    FText = lines;
}

QString TCvReply::TextAsMessage() const
{
    QString message;
    for (const QString& line : FText)
        message += line + QStringLiteral("\r\n");
    return message;
}
