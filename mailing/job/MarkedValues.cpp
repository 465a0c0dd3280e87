#include "mailing/job/MarkedValues.h"

namespace {

constexpr char16_t ValueStart = CvValueStart;
constexpr char16_t ValueEnd = CvValueEnd;

QString WithoutMarks(const QString& AText)
{
    QString text = AText;
    text.remove(QChar(ValueStart)).remove(QChar(ValueEnd));
    return text;
}

// The marked values of AText HTML-escaped, with their marks when AKeepMarks.
QString EscapedValues(const QString& AText, bool AKeepMarks)
{
    QString result;
    result.reserve(AText.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = AText.indexOf(QChar(ValueStart), from);
        if (start < 0)
            break;
        const qsizetype end = AText.indexOf(QChar(ValueEnd), start + 1);
        if (end < 0)
            break;
        result += QStringView(AText).mid(from, start - from);
        const QString value = CvHtmlEscaped(AText.mid(start + 1, end - start - 1));
        result += AKeepMarks ? QChar(ValueStart) + value + QChar(ValueEnd) : value;
        from = end + 1;
    }
    result += QStringView(AText).mid(from);
    return AKeepMarks ? result : WithoutMarks(result);
}

} // namespace

QString CvMarkedValue(const QString& AValue)
{
    return QChar(ValueStart) + WithoutMarks(AValue) + QChar(ValueEnd);
}

QString CvUnmarkedText(const QString& AText)
{
    return WithoutMarks(AText);
}

QString CvEscapedMarkedText(const QString& AText)
{
    return EscapedValues(AText, false);
}

QString CvEscapedKeepingMarks(const QString& AText)
{
    return EscapedValues(AText, true);
}

QString CvHtmlEscaped(const QString& AText)
{
    QString escaped;
    escaped.reserve(AText.size());
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u'&':
            escaped += QStringLiteral("&amp;");
            break;
        case u'<':
            escaped += QStringLiteral("&lt;");
            break;
        case u'>':
            escaped += QStringLiteral("&gt;");
            break;
        case u'"':
            escaped += QStringLiteral("&quot;");
            break;
        case u'\'':
            escaped += QStringLiteral("&#39;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
