#include "smtp/CvReplySMTP.h"

namespace {

// '250-', '250 ' and '250' all give '250'; anything else of four characters stays as it is
// (and is then refused as a code).
QString CodeOfFirstLine(const QString& ALine)
{
    QString code = ALine.left(4).trimmed();
    if (code.size() == 4 && code[3] == u'-')
        code.truncate(3);
    return code;
}

} // namespace

ECvSMTPReplyError::ECvSMTPReplyError(int AErrCode, const TCvSMTPEnhancedCode& AEnhanced,
                                     const QString& AReplyMessage)
    : ECvReplyRFCError(AErrCode, AReplyMessage), FEnhancedCode(AEnhanced)
{
}

QStringList TCvReplySMTP::FormattedReply() const
{
    if (!FEnhancedCode.Available())
        return TCvReplyRFC::FormattedReply();
    const QString enhanced = FEnhancedCode.ReplyAsStr();
    return FormatLines(enhanced + u' ', QString::number(NumericCode()) + u' ' + enhanced);
}

void TCvReplySMTP::SetFormattedReply(const QStringList& ALines)
{
    Clear();
    FEnhancedCode.SetAvailable(false);
    if (ALines.isEmpty())
        return;
    SetCode(CodeOfFirstLine(ALines.first()));
    QStringList text;
    for (const QString& line : ALines) {
        QString rest = line.mid(4);
        if (IsEnhancedCodeText(rest)) {
            const qsizetype blank = rest.indexOf(u' ');
            FEnhancedCode.SetReplyAsStr(blank < 0 ? rest : rest.left(blank));
            rest = blank < 0 ? QString() : rest.mid(blank + 1);
        }
        text << rest;
    }
    SetText(text);
}

void TCvReplySMTP::RaiseReplyError() const
{
    // The error gets a copy of the enhanced code itself, not of its text view: a class part that
    // only begins with a valid digit ("5x.1.1") is stored as 0, and "0.1.1" would be refused
    // with "Invalid Reply String." instead of raising this reply.
    throw ECvSMTPReplyError(NumericCode(), FEnhancedCode, TextAsMessage());
}

void TCvReplySMTP::SetEnhReply(int ANumericCode, const QString& AEnhReply, const QString& AText)
{
    SetReply(ANumericCode, AText);
    FEnhancedCode.SetReplyAsStr(AEnhReply);
}
