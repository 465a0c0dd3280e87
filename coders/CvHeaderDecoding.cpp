#include "coders/CvHeaderDecoding.h"

#include "coders/CvDecoderQuotedPrintable.h"
#include "coders/CvGlobalProtocols.h"
#include "coders/CvHeaderCoder.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <map>

namespace {

bool IsBlank(QStringView AText)
{
    for (QChar c : AText)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

// "UTF-8*en" names the charset "UTF-8".
QString CharsetOnly(const QString& ACharSet)
{
    const qsizetype star = ACharSet.indexOf(u'*');
    return star < 0 ? ACharSet : ACharSet.left(star);
}

QByteArray PercentDecoded(QStringView AText)
{
    return QByteArray::fromPercentEncoding(AText.toLatin1());
}

// The RFC 2231 sections of AParam: number -> (value, whether it is percent-encoded).
struct TSection {
    QString Value;
    bool Extended = false;
};

// AName is AParam followed by "*", "*N" or "*N*"; the section number (0 for "*") and whether
// the value is extended, or false when AName is none of these.
bool SectionOf(const QString& AName, const QString& AParam, int& VNumber, bool& VExtended)
{
    if (AName.size() <= AParam.size() || !AName.startsWith(AParam, Qt::CaseInsensitive) ||
        AName[AParam.size()] != u'*')
        return false;
    QStringView rest = QStringView(AName).mid(AParam.size() + 1);
    if (rest.isEmpty()) {
        VNumber = 0;
        VExtended = true;
        return true;
    }
    VExtended = rest.endsWith(u'*');
    if (VExtended)
        rest.chop(1);
    bool ok = false;
    VNumber = rest.toInt(&ok);
    return ok && VNumber >= 0;
}

// The joined sections; the charset comes from the first section when it is extended.
QString JoinedSections(const std::map<int, TSection>& ASections)
{
    QString charset;
    QByteArray bytes;
    int expected = 0;
    for (const auto& [number, section] : ASections) {
        if (number != expected++)
            break; // a gap ends the value (RFC 2231, 3)
        QStringView value = section.Value;
        if (number == 0 && section.Extended) {
            // charset'language'value; the language is not needed
            const qsizetype first = value.indexOf(u'\'');
            const qsizetype second = first < 0 ? -1 : value.indexOf(u'\'', first + 1);
            if (second >= 0) {
                charset = value.left(first).toString();
                value = value.mid(second + 1);
            }
        }
        bytes += section.Extended ? PercentDecoded(value) : value.toUtf8();
    }
    return CvDecodeCharsetBytes(charset, bytes);
}

} // namespace

QString CvDecodeCharsetBytes(const QString& ACharSet, const QByteArray& ABytes)
{
    if (!ACharSet.isEmpty())
        if (TCvHeaderCoderClass coder = HeaderCoderList().ByCharSet(ACharSet))
            if (const QString text = coder->Decode(ACharSet, ABytes);
                !text.isEmpty() || ABytes.isEmpty())
                return text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(ABytes);
    return utf8.hasError() ? QString::fromLatin1(ABytes) : text;
}

QString CvDecodeHeaderText(const QString& AText)
{
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?\s]+)\?([BbQq])\?([^?\s]*)\?=)"));
    QString result;
    QString pendingCharset;
    QByteArray pendingBytes;
    bool pending = false;
    const auto flush = [&] {
        if (pending)
            result += CvDecodeCharsetBytes(pendingCharset, pendingBytes);
        pending = false;
        pendingBytes.clear();
    };
    bool afterWord = false;
    qsizetype position = 0;
    for (QRegularExpressionMatchIterator it = word.globalMatch(AText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QStringView between =
            QStringView(AText).mid(position, match.capturedStart() - position);
        if (!(afterWord && IsBlank(between))) {
            flush();
            result += between;
        }
        const QString charset = CharsetOnly(match.captured(1));
        const QByteArray encoded = match.captured(3).toLatin1();
        const bool base64 = match.captured(2).compare(u"B", Qt::CaseInsensitive) == 0;
        if (pending && charset.compare(pendingCharset, Qt::CaseInsensitive) != 0)
            flush();
        pendingCharset = charset;
        pendingBytes += base64 ? QByteArray::fromBase64(encoded) : CvDecodeQEncodedWord(encoded);
        pending = true;
        afterWord = true;
        position = match.capturedEnd();
    }
    flush();
    result += QStringView(AText).mid(position);
    return result;
}

QString CvDecodeHeaderParam(const QString& AValue, const QString& AParam)
{
    std::map<int, TSection> sections;
    QString plain;
    for (const TCvHeaderParam& param : SplitHeaderParams(AValue, QuoteMIME)) {
        int number = 0;
        bool extended = false;
        if (SectionOf(param.Name, AParam, number, extended))
            sections.emplace(number, TSection{param.Value, extended});
        else if (plain.isEmpty() && param.Name.compare(AParam, Qt::CaseInsensitive) == 0)
            plain = param.Value;
    }
    if (!sections.empty())
        return JoinedSections(sections);
    return CvDecodeHeaderText(plain);
}
