/*
 * Reads and writes replies with a three-digit code, where the fourth character tells whether more
 * lines follow. SetFormattedReply takes the code from the first line and cuts the prefix off each
 * line; FormatLines puts the prefixes back, also for derived classes that add an infix.
 * RaiseReplyError turns the stored code and text into an exception.
 */
#include "smtp/CvReplyRFC.h"

ECvReplyRFCError::ECvReplyRFCError(int AErrorCode, const QString& AReplyMessage)
    : ECvReplyError(AReplyMessage), FErrorCode(AErrorCode)
{
}

bool TCvReplyRFC::IsValidCode(const QString& ACode) const
{
    const QString trimmed = ACode.trimmed();
    // Blank passes so that a reply can be without a code; "099" gives 99 and is refused.
    if (trimmed.isEmpty())
        return true;
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    return ok && value >= 100 && value <= 999;
}

bool TCvReplyRFC::IsEndMarker(const QString& ALine) const
{
    return ALine.size() < 4 || ALine[3] == u' ';
}

bool TCvReplyRFC::ReplyExists() const
{
    // Text without a code still counts as a reply.
    return NumericCode() >= 1 || !Text().isEmpty();
}

QStringList TCvReplyRFC::FormattedReply() const
{
    return FormatLines(QString(), QString::number(NumericCode()));
}

QStringList TCvReplyRFC::FormatLines(const QString& AInfix, const QString& ABare) const
{
    if (NumericCode() < 1)
        return Text();
    if (Text().isEmpty())
        return {ABare};
    const QString code = QString::number(NumericCode());
    QStringList lines;
    for (qsizetype i = 0; i < Text().size(); ++i) {
        // Only the last line gets the blank that IsEndMarker looks for: code 250 with "a" and "b"
        // gives "250-a", "250 b".
        const QChar separator = i + 1 < Text().size() ? u'-' : u' ';
        lines << code + separator + AInfix + Text()[i];
    }
    return lines;
}

void TCvReplyRFC::SetFormattedReply(const QStringList& ALines)
{
    // Cleared first, so empty input or a refused code leaves no remains of the previous reply.
    Clear();
    if (ALines.isEmpty())
        return;
    SetCode(ALines.first().left(3).trimmed());
    QStringList text;
    // "250-first" gives "first"; a bare "250" has nothing after the prefix and adds an empty line.
    for (const QString& line : ALines)
        text << line.mid(4);
    SetText(text);
}

void TCvReplyRFC::RaiseReplyError() const
{
    throw ECvReplyRFCError(NumericCode(), TextAsMessage());
}
