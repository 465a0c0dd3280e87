/*
 * Text helpers for Internet messages: trimming, date and offset text, message ids, the host name,
 * and header values of the form "main; name=value". SplitHeaderParams parses the parameters for
 * the other functions; ReplaceHeaderParam edits its result and rebuilds the header through
 * QuoteHeaderParam, and RemoveHeaderParam is a replacement with an empty value. The quoting type
 * picks the special characters for both reading and writing.
 */
#include "coders/CvGlobalProtocols.h"

#include "platform/CvByteEncoding.h"

#include <climits>
#include <ctime>
#include <unistd.h>

namespace {

const char* const CDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const CMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The set has two uses: its characters end an unquoted value when reading and force quotes when
// writing. QuotePlain adds none, which leaves the characters that IsSeparator tests itself.
QStringView QuoteSpecials(TCvHeaderQuotingType AQuoteType)
{
    switch (AQuoteType) {
    case QuoteRFC822:
        return u"()<>@,;:\\\"./";
    case QuoteMIME:
        return u"()<>@,;:\\\"/[]?=";
    case QuoteHTTP:
        return u"()<>@,;:\\\"/[]?={} \t";
    case QuotePlain:
        break;
    }
    return {};
}

bool IsSeparator(QChar AChar, QStringView ASpecials)
{
    return CvIsControlOrSpace(AChar) || AChar.unicode() == 127 || ASpecials.contains(AChar);
}

// Reads a quoted value at the start of VRest (which begins with the opening quote), then drops
// everything up to and including the next ";". An unterminated value reads as empty.
QString TakeQuotedValue(QStringView& VRest)
{
    QString value;
    // Starts behind the opening quote. From "a\"b"x; c=d the value is a"b, the x is dropped and "
    // c=d" stays in VRest.
    for (qsizetype i = 1; i < VRest.size(); ++i) {
        const QChar c = VRest[i];
        if (c == u'\\' && i + 1 < VRest.size()) {
            value += VRest[++i];
        } else if (c == u'"') {
            const QStringView after = VRest.mid(i + 1);
            const qsizetype semi = after.indexOf(u';');
            VRest = semi < 0 ? QStringView() : after.mid(semi + 1);
            return value;
        } else {
            value += c;
        }
    }
    VRest = {};
    return {};
}

// Reads an unquoted value up to the first separator; a ";" is consumed with it, any other
// separator stays at the front of VRest.
QString TakeUnquotedValue(QStringView& VRest, QStringView ASpecials)
{
    qsizetype end = 0;
    while (end < VRest.size() && !IsSeparator(VRest[end], ASpecials))
        ++end;
    const QString value = VRest.left(end).toString();
    if (end < VRest.size() && VRest[end] == u';')
        ++end;
    VRest = VRest.mid(end);
    return value;
}

qsizetype FindParam(const std::vector<TCvHeaderParam>& AParams, const QString& AName)
{
    for (size_t i = 0; i < AParams.size(); ++i) {
        if (AParams[i].Name.compare(AName, Qt::CaseInsensitive) == 0)
            return qsizetype(i);
    }
    return -1;
}

template <size_t N> QString NameAt(const char* const (&ANames)[N], int AIndex)
{
    // An index outside the table gives an empty string, so an invalid date, whose month is 0, does
    // not read before the array.
    return AIndex >= 0 && size_t(AIndex) < N ? QString::fromLatin1(ANames[AIndex]) : QString();
}

} // namespace

// The result is a view into the caller's text and is valid no longer than that text.
QStringView CvTrimLeft(QStringView AText)
{
    qsizetype start = 0;
    while (start < AText.size() && CvIsControlOrSpace(AText[start]))
        ++start;
    return AText.mid(start);
}

QStringView CvTrim(QStringView AText)
{
    AText = CvTrimLeft(AText);
    qsizetype end = AText.size();
    while (end > 0 && CvIsControlOrSpace(AText[end - 1]))
        --end;
    return AText.left(end);
}

int LocalUtcOffset()
{
    // localtime_r does not re-read the TZ variable by itself.
    tzset();
    const time_t now = time(nullptr);
    struct tm local {};
    if (now == time_t(-1) || localtime_r(&now, &local) == nullptr)
        throw ECvFailedToRetreiveTimeZoneInfo(
            QStringLiteral("Failed attempting to retrieve time zone information."));
    // tm_gmtoff is in seconds east of UTC: 19800 becomes 330 minutes.
    return int(local.tm_gmtoff / 60);
}

QString UtcOffsetText(int AOffsetMinutes, bool AUseGMTStr)
{
    if (AUseGMTStr && AOffsetMinutes == 0)
        return QStringLiteral("GMT");
    // The sign is taken off first, so that neither hours nor minutes come out negative: -210 gives
    // "-0330".
    const int magnitude = AOffsetMinutes < 0 ? -AOffsetMinutes : AOffsetMinutes;
    return QString::asprintf("%c%02d%02d", AOffsetMinutes < 0 ? '-' : '+', magnitude / 60,
                             magnitude % 60);
}

QString DateTimeToInternetText(const QDateTime& ADateTime, bool AUseGMTStr)
{
    const QDateTime local = ADateTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    const QString offset = UtcOffsetText(LocalUtcOffset(), AUseGMTStr);
    // Names come from the English tables, not from the locale. Qt counts Sunday as day 7, and 7 %
    // 7 = 0 finds "Sun".
    return QStringLiteral("%1, %2 %3 %4 %5 %6")
        .arg(NameAt(CDayNames, date.dayOfWeek() % 7), QString::number(date.day()),
             NameAt(CMonthNames, date.month() - 1), QString::number(date.year()),
             QString::asprintf("%02d:%02d:%02d", time.hour(), time.minute(), time.second()),
             offset);
}

QString HeaderMainValue(const QString& AValue)
{
    const qsizetype semi = AValue.indexOf(u';');
    return CvTrim(semi < 0 ? QStringView(AValue) : QStringView(AValue).left(semi)).toString();
}

bool IsMediaType(const QString& AValue, const QString& AMediaType)
{
    const QString main = HeaderMainValue(AValue);
    // The added "/" keeps "text" from matching "textual/x" while it still matches "text/plain".
    if (!AMediaType.contains(u'/'))
        return main.startsWith(AMediaType + u'/', Qt::CaseInsensitive);
    return main.compare(AMediaType, Qt::CaseInsensitive) == 0;
}

std::vector<TCvHeaderParam> SplitHeaderParams(const QString& AValue,
                                              TCvHeaderQuotingType AQuoteType)
{
    std::vector<TCvHeaderParam> params;
    const qsizetype semi = AValue.indexOf(u';');
    if (semi < 0)
        return params;
    const QStringView specials = QuoteSpecials(AQuoteType);
    QStringView rest = QStringView(AValue).mid(semi + 1);
    for (rest = CvTrimLeft(rest); !rest.isEmpty(); rest = CvTrimLeft(rest)) {
        const qsizetype eq = rest.indexOf(u'=');
        const QString name = CvTrim(eq < 0 ? rest : rest.left(eq)).toString();
        // Each round removes the text through the "=", or the whole rest when there is none, so
        // the loop ends. A name without "=" has an empty value and is not kept.
        rest = CvTrimLeft(eq < 0 ? QStringView() : rest.mid(eq + 1));
        const QString value =
            rest.startsWith(u'"') ? TakeQuotedValue(rest) : TakeUnquotedValue(rest, specials);
        if (!name.isEmpty() && !value.isEmpty())
            params.push_back({name, value});
    }
    return params;
}

QString HeaderParamValue(const QString& AValue, const QString& AParam,
                         TCvHeaderQuotingType AQuoteType)
{
    const std::vector<TCvHeaderParam> params = SplitHeaderParams(AValue, AQuoteType);
    // An empty result can mean a missing parameter or one with an empty value, since
    // SplitHeaderParams drops the latter.
    const qsizetype found = FindParam(params, AParam);
    return found < 0 ? QString() : params[size_t(found)].Value;
}

QString ReplaceHeaderParam(const QString& AValue, const QString& AParam, const QString& ANewValue,
                           QString& VOldValue, TCvHeaderQuotingType AQuoteType)
{
    std::vector<TCvHeaderParam> params = SplitHeaderParams(AValue, AQuoteType);
    const qsizetype found = FindParam(params, AParam);
    // VOldValue is written while the other arguments are still to be read, so it must be a
    // separate string.
    VOldValue = found < 0 ? QString() : params[size_t(found)].Value;

    const QString newValue = CvTrim(ANewValue).toString();
    // Of several parameters with the same name, just the first is replaced or removed.
    if (!newValue.isEmpty()) {
        if (found < 0)
            params.push_back({AParam, newValue});
        else
            params[size_t(found)] = {AParam, newValue};
    } else if (found >= 0) {
        params.erase(params.begin() + found);
    }

    // Without a main value the result is empty and the parameters go too, as for "; a=b".
    // VOldValue is set even then.
    QString result = HeaderMainValue(AValue);
    if (result.isEmpty())
        return result;
    for (const TCvHeaderParam& param : params)
        result +=
            QStringLiteral("; ") + param.Name + u'=' + QuoteHeaderParam(param.Value, AQuoteType);
    return result;
}

QString RemoveHeaderParam(const QString& AValue, const QString& AParam, QString& VOldValue,
                          TCvHeaderQuotingType AQuoteType)
{
    return ReplaceHeaderParam(AValue, AParam, QString(), VOldValue, AQuoteType);
}

QString QuoteHeaderParam(const QString& AValue, TCvHeaderQuotingType AQuoteType)
{
    if (AValue.isEmpty())
        return AValue;
    const QStringView specials = QuoteSpecials(AQuoteType);
    const bool escapeCR = AQuoteType == QuoteRFC822 || AQuoteType == QuoteMIME;
    QString result;
    result.reserve(AValue.size() + 2);
    bool needsQuotes = false;
    for (QChar c : AValue) {
        // An escape also sets needsQuotes, so a result returned without quotes is the unchanged
        // value: a"b becomes "a\"b", while utf-8 stays as it is.
        if (c == u'\\' || c == u'"' || (escapeCR && c == u'\r')) {
            result += u'\\';
            needsQuotes = true;
        }
        needsQuotes = needsQuotes || IsSeparator(c, specials);
        result += c;
    }
    return needsQuotes ? u'"' + result + u'"' : result;
}

QString BracketMessageId(const QString& AId)
{
    if (AId.isEmpty())
        return AId;
    QString result = AId;
    // The brackets are tested one by one, so "<a@b" gets just the closing one.
    if (!result.startsWith(u'<'))
        result.prepend(u'<');
    if (!result.endsWith(u'>'))
        result += u'>';
    return result;
}

QString LocalComputerName()
{
    // Linux host names may be longer than the 15 characters of a NetBIOS name; keep them whole.
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back and the array starts zeroed, so the name is terminated even when
    // gethostname cuts it.
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0')
        return QStringLiteral("localhost");
    return CvUtf8Encoding().GetString(QByteArray(name));
}
