#pragma once
// Helpers shared by the message, header and SMTP layers: the internet date text, media-type tests,
// reading and rewriting the parameters of structured header values, message-id brackets and the
// computer name.
//
// Header values are untrusted (they come from users, templates and peers): every function here
// accepts any text and never throws on malformed input; malformed parameters are read the way
// SplitHeaderParams documents. Only the date functions throw, when the time zone cannot be read.

#include "platform/CvException.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <vector>

// Selects which characters force a parameter value into quotes and end an unquoted value.
// Codes 0 to 32 and 127 count in every style.
enum TCvHeaderQuotingType { QuotePlain, QuoteRFC822, QuoteMIME, QuoteHTTP };

CV_DECLARE_EXCEPTION(ECvFailedToRetreiveTimeZoneInfo, ECvException)

// "Sun, 5 Jan 2014 13:04:05 +0100": the fields of ADateTime (a UTC or fixed-offset date-time is
// first converted to local time) with the machine's UTC offset at the moment of the call.
// AUseGMTStr writes "GMT" instead of "+0000". Throws ECvFailedToRetreiveTimeZoneInfo.
QString DateTimeToInternetText(const QDateTime& ADateTime, bool AUseGMTStr = false);

// Minutes east of UTC, from localtime_r's tm_gmtoff at the moment of the call.
// Throws ECvFailedToRetreiveTimeZoneInfo when the local time cannot be determined.
int LocalUtcOffset();

// "+0100", "-0330", "+0000"; "GMT" for a zero offset when AUseGMTStr is set.
QString UtcOffsetText(int AOffsetMinutes, bool AUseGMTStr);

// True when the main value of AValue is AMediaType, or, when AMediaType has no "/", when it
// belongs to that top-level type. Case is ignored.
bool IsMediaType(const QString& AValue, const QString& AMediaType);

// The text before the first ";", with codes 0 to 32 trimmed from both ends.
QString HeaderMainValue(const QString& AValue);

struct TCvHeaderParam {
    QString Name;
    QString Value;
};

// The parameters after the main value, in order; entries with an empty name or value are
// dropped. Quoted values are unescaped; an unterminated quoted value reads as empty.
std::vector<TCvHeaderParam> SplitHeaderParams(const QString& AValue,
                                              TCvHeaderQuotingType AQuoteType);

// The value of the first parameter named AParam (case ignored), or the empty text.
QString HeaderParamValue(const QString& AValue, const QString& AParam,
                         TCvHeaderQuotingType AQuoteType);

// Sets AParam to ANewValue (trimmed; empty removes it) and rewrites every parameter in canonical
// quoted form. VOldValue receives the parameter's previous value. A value without a main value
// gives the empty text.
QString ReplaceHeaderParam(const QString& AValue, const QString& AParam, const QString& ANewValue,
                           QString& VOldValue, TCvHeaderQuotingType AQuoteType);

// ReplaceHeaderParam with an empty new value.
QString RemoveHeaderParam(const QString& AValue, const QString& AParam, QString& VOldValue,
                          TCvHeaderQuotingType AQuoteType);

// AValue escaped and put in double quotes when the quoting style requires it.
QString QuoteHeaderParam(const QString& AValue, TCvHeaderQuotingType AQuoteType);

// AId with "<" and ">" added where missing; the empty id stays empty.
QString BracketMessageId(const QString& AId);

// The machine's host name (gethostname); "localhost" when the system cannot report one.
QString LocalComputerName();

// Character helpers shared by the header and address parsers.
inline bool CvIsControlOrSpace(QChar AChar)
{
    return AChar.unicode() <= 32;
}
// Removes codes 0 to 32 from both ends / from the start.
QStringView CvTrim(QStringView AText);
QStringView CvTrimLeft(QStringView AText);
