/*
 * Keeps headers as a flat list of physical lines, where one header is a name line plus the
 * continuation lines after it. Reads go from IndexOfName to ValueAt, which joins those lines;
 * SetValue and AddValue go through Fold, which splits the text into lines again. Parameter edits
 * read the value, change it and store it with SetValue, so line indexes taken before a write may
 * no longer fit.
 */
#include "message/CvHeaderList.h"

#include "message/CvHeaderLineFolding.h"

namespace {

bool IsContinuation(const QString& ALine)
{
    return ALine.startsWith(u' ') || ALine.startsWith(u'\t');
}

QString Trimmed(QStringView AText)
{
    return CvTrim(AText).toString();
}

} // namespace

TCvHeaderList::TCvHeaderList(TCvHeaderQuotingType AQuoteType) : FQuoteType(AQuoteType) {}

QString TCvHeaderList::Text() const
{
    QString text;
    for (const QString& line : FLines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString TCvHeaderList::Names(int AIndex) const
{
    const QString& line = FLines[AIndex];
    // The separator's blank is trimmed off, so "Subject:Hi" is recognised as well as "Subject:
    // Hi".
    const qsizetype sep = line.indexOf(FNameValueSeparator.trimmed());
    if (sep < 0)
        return {};
    qsizetype end = sep;
    while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
        --end;
    return line.left(end);
}

int TCvHeaderList::IndexOfName(const QString& AName) const
{
    // Continuation lines are tested too, but their names keep the leading blank: " size: 5" yields
    // " size", which does not match "size".
    for (int i = 0; i < Count(); ++i)
        if (Names(i).compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TCvHeaderList::EndOfHeader(int AIndex) const
{
    int end = AIndex + 1;
    while (end < Count() && IsContinuation(FLines[end]))
        ++end;
    return end;
}

QString TCvHeaderList::ValueAt(int AIndex) const
{
    const QString& line = FLines[AIndex];
    const qsizetype sep = line.indexOf(FNameValueSeparator.trimmed());
    QString value = sep < 0 ? QString() : CvTrimLeft(QStringView(line).mid(sep + 1)).toString();
    // Each continuation line is trimmed and joined with one space, so "a;" and "   b=1" read as
    // "a; b=1". With unfolding off, the value is the first line's alone.
    if (FUnfoldLines)
        for (int i = AIndex + 1; i < EndOfHeader(AIndex); ++i)
            value = Trimmed(value) + u' ' + Trimmed(FLines[i]);
    return Trimmed(value);
}

QString TCvHeaderList::Values(const QString& AName) const
{
    const int index = IndexOfName(AName);
    return index < 0 ? QString() : ValueAt(index);
}

QStringList TCvHeaderList::Fold(const QString& ALine) const
{
    if (!FFoldLines)
        return {ALine};
    QStringList lines = WrapHeaderLine(WithoutBareLineBreaks(ALine), FFoldLength);
    // A fold with nothing after it would leave an empty line, which ends a header block.
    for (qsizetype i = lines.size() - 1; i > 0; --i)
        if (lines[i].isEmpty())
            lines.removeAt(i);
    return lines;
}

void TCvHeaderList::SetValue(const QString& AName, const QString& AValue)
{
    int index = IndexOfName(AName);
    if (AValue.isEmpty()) {
        if (index >= 0)
            FLines.remove(index, (FFoldLines ? EndOfHeader(index) : index + 1) - index);
        return;
    }
    // A missing header gets an empty placeholder at the end, so the removal and insertion below
    // serve both cases.
    if (index < 0) {
        index = Count();
        FLines.append(QString());
    }
    // With folding on, the old continuation lines go too: for a header at index 3 with two of
    // them, EndOfHeader gives 6 and 3 lines are removed.
    FLines.remove(index, (FFoldLines ? EndOfHeader(index) : index + 1) - index);
    const QStringList folded = Fold(AName + FNameValueSeparator + AValue);
    for (int i = 0; i < folded.size(); ++i)
        FLines.insert(index + i, folded[i]);
}

void TCvHeaderList::AddValue(const QString& AName, const QString& AValue)
{
    // An existing header of the same name is not replaced; Extract returns both values, Values
    // just the first.
    if (!AName.isEmpty() && !AValue.isEmpty())
        FLines += Fold(AName + FNameValueSeparator + AValue);
}

void TCvHeaderList::AddStrings(const TCvHeaderList& AOther)
{
    FLines += AOther.FLines;
}

void TCvHeaderList::AddStdValues(const QStringList& AList)
{
    for (const QString& line : AList) {
        // The first "=" splits the line, so "X-A=b=c" gives the name "X-A" and the value "b=c"; a
        // line without "=" is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            AddValue(line.left(eq), line.mid(eq + 1));
    }
}

void TCvHeaderList::ConvertToStdValues(QStringList& ADest) const
{
    for (int i = 0; i < Count(); ++i)
        if (!IsContinuation(FLines[i]))
            ADest.append(Names(i) + u'=' + ValueAt(i));
}

void TCvHeaderList::Extract(const QString& AName, QStringList& ADest) const
{
    for (int i = 0; i < Count(); ++i)
        if (!IsContinuation(FLines[i]) && Names(i).compare(AName, Qt::CaseInsensitive) == 0)
            ADest.append(ValueAt(i));
}

TCvHeaderQuotingType TCvHeaderList::QuoteTypeFor(const QString& AName) const
{
    // Only these two types give way to the header's name, so even a QuoteRFC822 list handles
    // Content-Type parameters with MIME quoting.
    if (FQuoteType != QuoteRFC822 && FQuoteType != QuoteMIME)
        return FQuoteType;
    const bool mimeHeader = AName.compare(u"Content-Type", Qt::CaseInsensitive) == 0 ||
                            AName.compare(u"Content-Disposition", Qt::CaseInsensitive) == 0;
    return mimeHeader ? QuoteMIME : QuoteRFC822;
}

QString TCvHeaderList::Params(const QString& AName, const QString& AParam) const
{
    return HeaderParamValue(Values(AName), AParam, QuoteTypeFor(AName));
}

void TCvHeaderList::SetParam(const QString& AName, const QString& AParam, const QString& AValue)
{
    QString oldValue;
    SetValue(AName,
             ReplaceHeaderParam(Values(AName), AParam, AValue, oldValue, QuoteTypeFor(AName)));
}

QString TCvHeaderList::AllParams(const QString& AName) const
{
    const QString value = Values(AName);
    const qsizetype semi = value.indexOf(u';');
    return semi < 0 ? QString() : Trimmed(QStringView(value).mid(semi + 1));
}

void TCvHeaderList::SetAllParams(const QString& AName, const QString& AParams)
{
    // Without this check, non-empty AParams would make SetValue append a new header.
    if (IndexOfName(AName) < 0)
        return;
    QString value = HeaderMainValue(Values(AName));
    if (!AParams.isEmpty())
        value += QStringLiteral("; ") + AParams;
    SetValue(AName, value);
}
