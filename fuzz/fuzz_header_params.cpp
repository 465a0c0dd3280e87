// Header-value helpers: any header value, parameter name and new value. Rewriting a parameter
// gives a canonical form that splits back into exactly the parameters written; a quoted value
// reads back as itself; the main value and the media-type tests agree with each other.
//
// Input: the header value, a parameter name and its new value, separated by bare LFs (a CR LF
// stays inside a piece).
#include "FuzzSupport.h"

#include "coders/CvGlobalProtocols.h"

namespace {

bool SameParams(const std::vector<TCvHeaderParam>& A, const std::vector<TCvHeaderParam>& B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i].Name != B[i].Name || A[i].Value != B[i].Value)
            return false;
    return true;
}

QString Describe(const std::vector<TCvHeaderParam>& AParams)
{
    QString text;
    for (const TCvHeaderParam& p : AParams)
        text += u'[' + p.Name + u'=' + p.Value + u']';
    return text;
}

// A name the splitter itself could produce: the rewritten form can only be read back then.
bool IsReadableName(const QString& AName)
{
    return !AName.isEmpty() && CvTrim(AName) == AName && !AName.contains(u'=');
}

// The parameters ReplaceHeaderParam documents for the result.
std::vector<TCvHeaderParam> Expected(std::vector<TCvHeaderParam> AParams, const QString& AName,
                                     const QString& ANewValue)
{
    const QString value = CvTrim(ANewValue).toString();
    auto found = std::find_if(AParams.begin(), AParams.end(), [&](const TCvHeaderParam& p) {
        return p.Name.compare(AName, Qt::CaseInsensitive) == 0;
    });
    if (value.isEmpty()) {
        if (found != AParams.end())
            AParams.erase(found);
    } else if (found == AParams.end()) {
        AParams.push_back({AName, value});
    } else {
        *found = {AName, value};
    }
    return AParams;
}

void CheckReplace(const QString& AValue, const QString& AName, const QString& ANewValue,
                  TCvHeaderQuotingType AType)
{
    QString old;
    const QString result = ReplaceHeaderParam(AValue, AName, ANewValue, old, AType);
    FuzzCheck(old == HeaderParamValue(AValue, AName, AType), "previous value is not the value");
    const QString main = HeaderMainValue(AValue);
    if (main.isEmpty()) {
        FuzzCheck(result.isEmpty(), "parameters written without a main value", result);
        return;
    }
    FuzzCheck(HeaderMainValue(result) == main, "the main value changed", result);
    // A plain list has no specials, so its values may hold ";" and do not read back whole.
    if (AType == QuotePlain || !IsReadableName(AName))
        return;
    const std::vector<TCvHeaderParam> expected =
        Expected(SplitHeaderParams(AValue, AType), AName, ANewValue);
    const std::vector<TCvHeaderParam> reread = SplitHeaderParams(result, AType);
    FuzzCheck(SameParams(expected, reread), "the rewritten value splits into other parameters",
              QStringLiteral("type %1\n").arg(int(AType)) + result + u'\n' + Describe(expected) +
                  u'\n' + Describe(reread));

    QString removed;
    const QString without = RemoveHeaderParam(result, AName, removed, AType);
    FuzzCheck(HeaderParamValue(without, AName, AType).isEmpty() ||
                  std::count_if(expected.begin(), expected.end(),
                                [&](const TCvHeaderParam& p) {
                                    return p.Name.compare(AName, Qt::CaseInsensitive) == 0;
                                }) > 1,
              "a removed parameter is still there", without);
}

void CheckQuoted(const QString& AValue, TCvHeaderQuotingType AType)
{
    const QString quoted = QuoteHeaderParam(AValue, AType);
    if (AType == QuotePlain || AValue.isEmpty())
        return;
    const QString header = QStringLiteral("x/y; p=") + quoted + QStringLiteral("; q=1");
    FuzzCheck(HeaderParamValue(header, QStringLiteral("p"), AType) == AValue,
              "a quoted value does not read back as itself",
              QStringLiteral("type %1\n").arg(int(AType)) + header);
    FuzzCheck(HeaderParamValue(header, QStringLiteral("q"), AType) == QStringLiteral("1"),
              "the parameter after a quoted value is lost", header);
}

void CheckMediaType(const QString& AValue)
{
    const QString main = HeaderMainValue(AValue);
    FuzzCheck(CvTrim(main) == main && !main.contains(u';'), "main value not trimmed", main);
    const qsizetype slash = main.indexOf(u'/');
    if (slash < 0)
        return;
    FuzzCheck(IsMediaType(AValue, main), "a value is not of its own media type", AValue);
    if (slash > 0)
        FuzzCheck(IsMediaType(AValue, main.left(slash)), "a value is not of its top-level type",
                  AValue);
}

void CheckMessageId(const QString& AId)
{
    const QString bracketed = BracketMessageId(AId);
    if (AId.isEmpty()) {
        FuzzCheck(bracketed.isEmpty(), "empty id got brackets");
        return;
    }
    FuzzCheck(bracketed.startsWith(u'<') && bracketed.endsWith(u'>') && bracketed.size() > 1,
              "id without brackets", bracketed);
    FuzzCheck(BracketMessageId(bracketed) == bracketed, "brackets added twice", bracketed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QStringList pieces = FuzzPieces(FuzzText(AData, ASize));
    const QString value = pieces.value(0);
    const QString name = pieces.size() > 1 ? pieces[1] : QStringLiteral("charset");
    const QString newValue = pieces.size() > 2 ? pieces.mid(2).join(u'\n') : QString("utf-8");

    for (const TCvHeaderQuotingType type : {QuotePlain, QuoteRFC822, QuoteMIME, QuoteHTTP}) {
        CheckReplace(value, name, newValue, type);
        CheckReplace(value, name, QString(), type);
        CheckQuoted(newValue, type);
        CheckQuoted(value, type);
    }
    CheckMediaType(value);
    CheckMessageId(value);
    return 0;
}
