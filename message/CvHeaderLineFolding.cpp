#include "message/CvHeaderLineFolding.h"

#include <algorithm>

namespace {

const QString BreakText = QStringLiteral("\r\n ");

bool IsBreakCharacter(QChar AChar)
{
    return AChar == u'\t' || AChar == u' ' || AChar == u',';
}

bool IsBlank(QChar AChar)
{
    return AChar == u' ' || AChar == u'\t';
}

QString TrimRightBlanks(QStringView AText)
{
    qsizetype end = AText.size();
    while (end > 0 && IsBlank(AText[end - 1]))
        --end;
    return AText.left(end).toString();
}

} // namespace

// Positions count from 1 as in the usual description of this algorithm; At(p) reads S[p].
QStringList WrapHeaderLine(const QString& ALine, int AFoldLength)
{
    const qsizetype len = ALine.size();
    const auto at = [&](qsizetype APos) { return ALine[APos - 1]; };
    const auto range = [&](qsizetype AFrom, qsizetype ATo) {
        return QStringView(ALine).mid(AFrom - 1, std::max<qsizetype>(0, ATo - AFrom + 1));
    };

    QString result;
    qsizetype col = 1, pos = 1, lineStart = 1, breakPos = 0;
    QChar quote = u' ';
    bool existing = false;
    while (pos <= len) {
        const QChar ch = at(pos);
        if (ch == BreakText[0]) {
            if (quote == u' ') {
                existing = range(pos, pos + BreakText.size() - 1)
                               .compare(BreakText, Qt::CaseInsensitive) == 0;
                if (existing) {
                    pos += BreakText.size() - 1;
                    breakPos = pos;
                }
            }
        } else if (IsBreakCharacter(ch)) {
            if (quote == u' ')
                breakPos = pos;
        } else if (ch == u'"') {
            if (quote == ch)
                quote = u' ';
            else if (quote == u' ')
                quote = ch;
        } else if (ch == u'\\' && quote == u'"' && pos < len) {
            // A quoted pair: the next character, an escaped double quote too, stays inside the
            // quoted string, which must not be broken (a fold there would add a blank to it).
            ++pos;
            ++col;
        }
        ++pos;
        ++col;
        if (quote != u'"' && (existing || (col > AFoldLength && breakPos > lineStart))) {
            col = pos - breakPos;
            result += range(lineStart, breakPos);
            ++breakPos;
            // Blanks right after the break give way to the continuation line's own blank: kept,
            // they would come back doubled when the line is unfolded.
            if (!existing && breakPos == pos)
                while (pos <= len && IsBlank(at(pos)))
                    breakPos = ++pos;
            if (!existing && pos < len)
                result += BreakText;
            lineStart = breakPos;
            existing = false;
        }
    }
    result += range(lineStart, len);

    QStringList lines;
    if (result.isEmpty())
        return lines;
    for (const QStringView piece : QStringView(result).split(u"\r\n"))
        lines.append(TrimRightBlanks(piece));
    return lines;
}

bool IsLineBreak(QChar AChar)
{
    return AChar == u'\r' || AChar == u'\n';
}

QString WithoutBareLineBreaks(const QString& ALine)
{
    if (std::none_of(ALine.begin(), ALine.end(), IsLineBreak))
        return ALine;
    QString safe = ALine;
    for (qsizetype i = 0; i < safe.size(); ++i) {
        const bool fold = safe[i] == u'\r' && i + 2 < safe.size() && safe[i + 1] == u'\n' &&
                          (safe[i + 2] == u' ' || safe[i + 2] == u'\t');
        if (fold)
            i += 2;
        else if (IsLineBreak(safe[i]))
            safe[i] = u' ';
    }
    return safe;
}
