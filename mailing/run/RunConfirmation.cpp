#include "mailing/run/RunConfirmation.h"

#include "mailing/job/AttachmentCheck.h"
#include "mailing/job/DeliveryAddresses.h"

#include <algorithm>

namespace {

QString Counted(int ACount, const QString& AOne, const QString& AMany)
{
    return QString::number(ACount) + u' ' + (ACount == 1 ? AOne : AMany);
}

QString RouteText(const TRouteSettings& ARoute)
{
    if (ARoute.UseMapi)
        return QStringLiteral("the system's mail program");
    return QStringLiteral("the SMTP server %1, port %2")
        .arg(ARoute.Smtp.Host)
        .arg(ARoute.Smtp.Port);
}

} // namespace

TRunPreview CvPreviewRun(const TRunPlan& APlan, const QStringList& ARecipients)
{
    TRunPreview preview;
    preview.EmptySubject = APlan.Mail.Value(QStringLiteral("subject")).isEmpty();
    const TAttachmentCheck attachments = CvCheckAttachments(APlan.Mail.Attachments());
    preview.MissingAttachments = attachments.Missing;
    preview.UnansweredAttachments = attachments.Unanswered;
    QSet<QString> sent = APlan.SentAddresses;
    for (int position = APlan.First; position < APlan.Passes && position < ARecipients.size();
         ++position) {
        if (APlan.Decided.contains(position))
            continue;
        const std::optional<QStringList> addresses = CvEntryAddresses(ARecipients[position]);
        if (!addresses) {
            ++preview.NoAddress;
            continue;
        }
        const bool twice = APlan.OneMessagePerAddress &&
                           std::any_of(addresses->begin(), addresses->end(),
                                       [&](const QString& A) { return sent.contains(A); });
        if (twice) {
            ++preview.ListedTwice;
            continue;
        }
        for (const QString& address : *addresses)
            sent.insert(address);
        ++preview.Recipients;
    }
    return preview;
}

QString CvDurationText(qint64 ASeconds)
{
    QStringList parts;
    if (ASeconds >= 3600)
        parts << QStringLiteral("%1 h").arg(ASeconds / 3600);
    if (ASeconds % 3600 >= 60)
        parts << QStringLiteral("%1 min").arg(ASeconds % 3600 / 60);
    if (ASeconds % 60 != 0 || parts.isEmpty())
        parts << QStringLiteral("%1 s").arg(ASeconds % 60);
    return parts.join(u' ');
}

QString CvRunConfirmationText(const TRunPreview& APreview, const TRouteSettings& ARoute,
                              int ADelaySeconds, const QString& AQuestion)
{
    QStringList lines;
    lines << Counted(APreview.Recipients, QStringLiteral("recipient will get the message"),
                     QStringLiteral("recipients will get the message")) +
                 QStringLiteral(", through ") + RouteText(ARoute) + u'.';
    lines << QStringLiteral("Delay: %1 between two messages; expected duration: about %2.")
                 .arg(CvDurationText(ADelaySeconds),
                      CvDurationText(qint64(ADelaySeconds) * std::max(APreview.Recipients - 1, 0)));
    if (APreview.EmptySubject)
        lines << QStringLiteral("Warning: the subject is empty.");
    for (const QString& path : APreview.MissingAttachments)
        lines << QStringLiteral("Warning: the attachment %1 is missing; it is left out.").arg(path);
    for (const QString& path : APreview.UnansweredAttachments)
        lines << QStringLiteral("Warning: the file system of the attachment %1 does not answer; "
                                "the run pauses if it still does not.")
                     .arg(path);
    if (APreview.NoAddress > 0)
        lines << QStringLiteral("Warning: ") +
                     Counted(APreview.NoAddress,
                             QStringLiteral("entry is not an e-mail address; it is skipped."),
                             QStringLiteral("entries are not e-mail addresses; they are skipped."));
    if (APreview.ListedTwice > 0)
        lines << QStringLiteral("Warning: ") +
                     Counted(APreview.ListedTwice,
                             QStringLiteral("entry has an address listed before; it is skipped."),
                             QStringLiteral(
                                 "entries have an address listed before; they are skipped."));
    lines << QString() << AQuestion;
    return lines.join(u'\n');
}
