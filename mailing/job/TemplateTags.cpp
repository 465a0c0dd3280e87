#include "mailing/job/TemplateTags.h"

namespace {

// The library trims with std::isspace on bytes: ASCII white space only, so that a name such as
// U+00A0 "Name" stays as it is, there and here.
bool IsAsciiSpace(QChar AChar)
{
    const char16_t c = AChar.unicode();
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

QString TrimmedAscii(QStringView AText)
{
    qsizetype from = 0;
    qsizetype to = AText.size();
    while (from < to && IsAsciiSpace(AText[from]))
        ++from;
    while (to > from && IsAsciiSpace(AText[to - 1]))
        --to;
    return AText.sliced(from, to - from).toString();
}

bool IsBlank(QChar AChar)
{
    return AChar == u' ' || AChar == u'\t';
}

bool CanStandAlone(TTemplateTagKind AKind)
{
    return AKind == TTemplateTagKind::Section || AKind == TTemplateTagKind::InvertedSection ||
           AKind == TTemplateTagKind::SectionEnd || AKind == TTemplateTagKind::Comment;
}

TTemplateTagKind KindOf(QChar AFirst)
{
    switch (AFirst.unicode()) {
    case u'#':
        return TTemplateTagKind::Section;
    case u'^':
        return TTemplateTagKind::InvertedSection;
    case u'/':
        return TTemplateTagKind::SectionEnd;
    case u'>':
        return TTemplateTagKind::Partial;
    case u'!':
        return TTemplateTagKind::Comment;
    case u'=':
        return TTemplateTagKind::Delimiters;
    default:
        return TTemplateTagKind::Value;
    }
}

TTemplateTag TagOf(const QString& AContents, bool ATriple)
{
    TTemplateTag tag;
    const QString contents = TrimmedAscii(AContents);
    if (ATriple || contents.isEmpty()) {
        tag.Name = contents;
        tag.Raw = ATriple;
        return tag;
    }
    tag.Kind = KindOf(contents[0]);
    tag.Raw = contents[0] == u'&';
    tag.Name = tag.Kind == TTemplateTagKind::Value && !tag.Raw
                   ? contents
                   : TrimmedAscii(QStringView(contents).sliced(1));
    return tag;
}

} // namespace

QList<TTemplateTag> CvTemplateTags(const QString& AText)
{
    QList<TTemplateTag> tags;
    for (qsizetype open = AText.indexOf(QStringLiteral("{{")); open >= 0;) {
        const bool triple = open + 2 < AText.size() && AText[open + 2] == u'{';
        const qsizetype from = open + (triple ? 3 : 2);
        const qsizetype close =
            AText.indexOf(triple ? QStringLiteral("}}}") : QStringLiteral("}}"), from);
        if (close < 0)
            break;
        const qsizetype end = close + (triple ? 3 : 2);
        TTemplateTag tag = TagOf(AText.mid(from, close - from), triple);
        tag.Source = AText.mid(open, end - open);
        tag.At = open;
        tags << tag;
        if (tag.Kind == TTemplateTagKind::Delimiters)
            break;
        open = AText.indexOf(QStringLiteral("{{"), end);
    }
    return tags;
}

QString CvJoinStandaloneTags(const QString& AText)
{
    QString joined;
    qsizetype copied = 0;
    for (const TTemplateTag& tag : CvTemplateTags(AText)) {
        if (!CanStandAlone(tag.Kind))
            continue;
        qsizetype lineStart = tag.At;
        while (lineStart > copied && IsBlank(AText[lineStart - 1]))
            --lineStart;
        qsizetype lineEnd = tag.At + tag.Source.size();
        while (lineEnd < AText.size() && IsBlank(AText[lineEnd]))
            ++lineEnd;
        const bool startsLine = lineStart == 0 || AText[lineStart - 1] == u'\n';
        const QStringView rest = QStringView(AText).sliced(lineEnd);
        const qsizetype lineBreak = rest.startsWith(u"\r\n") ? 2 : rest.startsWith(u'\n') ? 1 : 0;
        if (!startsLine || (lineBreak == 0 && lineEnd < AText.size()))
            continue;
        joined += QStringView(AText).sliced(copied, lineStart - copied);
        joined += tag.Source;
        copied = lineEnd + lineBreak;
    }
    if (copied == 0)
        return AText;
    joined += QStringView(AText).sliced(copied);
    return joined;
}
