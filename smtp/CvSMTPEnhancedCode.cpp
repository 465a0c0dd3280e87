/*
 * Parses, checks and formats the enhanced status code kept as three numbers and an availability
 * flag. IsEnhancedCodeText is the gate: SetReplyAsStr calls it before storing anything, then
 * splits the same first word again for the numbers. ReplyAsStr turns the stored numbers back into
 * text.
 */
#include "smtp/CvSMTPEnhancedCode.h"

namespace {

QString FirstWord(const QString& AText)
{
    const qsizetype blank = AText.indexOf(u' ');
    return blank < 0 ? AText : AText.left(blank);
}

// Only the success flag counts, so an empty text or a number beyond 64 bits is refused.
bool IsWholeNumber(const QString& AText)
{
    bool ok = false;
    AText.toLongLong(&ok);
    return ok;
}

// The part's value as the unsigned field stores it; 0 when it is not a whole number.
quint32 PartValue(const QString& AText)
{
    bool ok = false;
    const qlonglong value = AText.toLongLong(&ok);
    return ok ? quint32(value) : 0;
}

} // namespace

// Text after the first space is ignored. "2.1.0 Sender ok" gives the word "2.1.0", class "2",
// remainder "1.0", then subject "1" and details "0". "2.1" fails because its details are empty.
bool IsEnhancedCodeText(const QString& AText)
{
    if (AText.trimmed().isEmpty())
        return true;
    const QString word = FirstWord(AText);
    const qsizetype firstDot = word.indexOf(u'.');
    const QString classPart = firstDot < 0 ? word : word.left(firstDot);
    if (classPart.isEmpty() || !QStringLiteral("245").contains(classPart[0]))
        return false;
    const QString remainder = firstDot < 0 ? QString() : word.mid(firstDot + 1);
    const qsizetype secondDot = remainder.indexOf(u'.');
    const QString subject = secondDot < 0 ? remainder : remainder.left(secondDot);
    const QString details = secondDot < 0 ? QString() : remainder.mid(secondDot + 1);
    return !subject.isEmpty() && IsWholeNumber(subject) && !details.isEmpty() &&
           IsWholeNumber(details);
}

void TCvSMTPEnhancedCode::SetStatusClass(quint32 AValue)
{
    if (AValue != 2 && AValue != 4 && AValue != 5)
        throw ECvSMTPReplyInvalidClass(QStringLiteral("Invalid Reply Class."));
    FStatusClass = AValue;
}

void TCvSMTPEnhancedCode::SetAvailable(bool AValue)
{
    // Only the change from unavailable to available resets the numbers; setting true again keeps
    // them.
    if (AValue && !FAvailable) {
        FStatusClass = 2;
        FSubject = 0;
        FDetails = 0;
    }
    FAvailable = AValue;
}

QString TCvSMTPEnhancedCode::ReplyAsStr() const
{
    if (!FAvailable)
        return QString();
    return QString::number(FStatusClass).left(1) + u'.' + QString::number(FSubject).left(3) + u'.' +
           QString::number(FDetails).left(3);
}

void TCvSMTPEnhancedCode::SetReplyAsStr(const QString& AText)
{
    // The check precedes every assignment, so a refused text leaves the previous code intact.
    if (!IsEnhancedCodeText(AText))
        throw ECvSMTPReplyInvalidReplyString(QStringLiteral("Invalid Reply String."));
    const QString word = FirstWord(AText);
    if (word.isEmpty()) {
        FAvailable = false;
        return;
    }
    const QStringList parts = word.split(u'.');
    FStatusClass = PartValue(parts.value(0));
    FSubject = PartValue(parts.value(1));
    // The details are everything after the second dot (IsEnhancedCodeText checked them).
    FDetails = PartValue(parts.mid(2).join(u'.'));
    FAvailable = true;
}
