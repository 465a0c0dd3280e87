#include "mailing/job/ListHeaders.h"

#include "mailing/job/DeliveryAddresses.h"
#include "message/CvMessage.h"

#include <QUrl>

namespace {

// A header line may hold 998 characters; this leaves room for the name and the mailto part.
constexpr qsizetype MaxLinkLength = 900;
constexpr qsizetype FoldLength = 78;

const QString ListUnsubscribe = QStringLiteral("List-Unsubscribe");

QString Trimmed(const TMailJob& AMail, const QString& AName)
{
    return AMail.Value(AName).trimmed();
}

QString AddressProblem(const QString& AText, const QString& AWhat)
{
    if (AText.isEmpty() || ParseSender(AText))
        return {};
    return QStringLiteral("The %1 is not a valid e-mail address.").arg(AWhat);
}

// "Name: value" as header lines: the value's URIs stay whole (a fold inside the brackets would
// put a blank into a URL), so the line is broken only between them.
QStringList FoldedUriList(const QString& AName, const QStringList& AUris)
{
    QStringList lines{AName + QStringLiteral(": ") + AUris.value(0)};
    for (qsizetype i = 1; i < AUris.size(); ++i) {
        lines.last() += u',';
        if (lines.last().size() + 1 + AUris[i].size() > FoldLength)
            lines << u' ' + AUris[i];
        else
            lines.last() += u' ' + AUris[i];
    }
    return lines;
}

QStringList UnsubscribeUris(const TMailJob& AMail)
{
    QStringList uris;
    for (const QString& uri :
         {CvUnsubscribeLink(AMail.Value(ListHeaderNames::UnsubscribeUrl)),
          CvUnsubscribeMailto(Trimmed(AMail, ListHeaderNames::UnsubscribeMail))})
        if (!uri.isEmpty())
            uris << u'<' + uri + u'>';
    return uris;
}

} // namespace

const QStringList& CvListHeaderNames()
{
    static const QStringList names{ListHeaderNames::ReplyTo, ListHeaderNames::UnsubscribeMail,
                                   ListHeaderNames::UnsubscribeUrl};
    return names;
}

TMailJob CvListHeaderLines(const TMailJob& AFrom)
{
    TMailJob lines;
    for (const QString& name : CvListHeaderNames())
        lines.SetValue(name, AFrom.Value(name));
    return lines;
}

QString CvUnsubscribeLink(const QString& AFilled)
{
    const QString text = AFilled.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || text.size() > MaxLinkLength || !url.isValid() ||
        url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return {};
    return QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

QString CvUnsubscribeLinkProblem(const QString& AFilled, const QString& AWhose)
{
    const QString text = AFilled.trimmed();
    if (text.isEmpty() || !CvUnsubscribeLink(text).isEmpty())
        return {};
    const QString link = AWhose.isEmpty()
                             ? QStringLiteral("The unsubscribe link")
                             : QStringLiteral("The unsubscribe link for %1").arg(AWhose);
    if (!text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return QStringLiteral("%1 must begin with https://: %2").arg(link, text);
    if (text.size() > MaxLinkLength)
        return QStringLiteral("%1 is longer than %2 characters.").arg(link).arg(MaxLinkLength);
    return QStringLiteral("%1 is not a valid URL: %2").arg(link, text);
}

QString CvUnsubscribeMailto(const QString& AAddress)
{
    TCvEMailAddressItem item;
    if (AAddress.isEmpty() || !ParseSender(AAddress, &item))
        return {};
    // RFC 6068: what an address may hold beyond these (and non-ASCII) is percent-encoded.
    return QStringLiteral("mailto:") +
           QString::fromLatin1(QUrl::toPercentEncoding(item.Address(), "!$'*+@")) +
           QStringLiteral("?subject=unsubscribe");
}

QString CvListHeadersProblem(const TMailJob& AMail)
{
    QStringList problems{
        AddressProblem(Trimmed(AMail, ListHeaderNames::ReplyTo), QStringLiteral("Reply-To")),
        AddressProblem(Trimmed(AMail, ListHeaderNames::UnsubscribeMail),
                       QStringLiteral("unsubscribe address"))};
    const QString link = AMail.Value(ListHeaderNames::UnsubscribeUrl);
    if (!link.contains(QStringLiteral("{{")))
        problems << CvUnsubscribeLinkProblem(link);
    problems.removeAll(QString());
    return problems.join(u'\n');
}

void CvAddListHeaders(const TMailJob& AMail, TCvMessage& VMsg)
{
    if (const QString replyTo = Trimmed(AMail, ListHeaderNames::ReplyTo); !replyTo.isEmpty()) {
        TCvEMailAddressItem item;
        if (!ParseSender(replyTo, &item))
            throw ECvInvalidEMailAddress(CvInvalidAddressText(replyTo));
        VMsg.ReplyTo().Add().Assign(item);
    }
    const QStringList uris = UnsubscribeUris(AMail);
    if (uris.isEmpty())
        return;
    for (const QString& line : FoldedUriList(ListUnsubscribe, uris))
        VMsg.ExtraHeaders().Add(line);
    if (uris.first().startsWith(QStringLiteral("<https:")))
        VMsg.ExtraHeaders().Add(
            QStringLiteral("List-Unsubscribe-Post: List-Unsubscribe=One-Click"));
}
