#include "mailing/run/RunConfirmation.h"

#include "mailing/job/AttachmentCheck.h"
#include "mailing/job/DeliveryAddresses.h"
#include "mailing/run/RunPlanner.h"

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

namespace {

// Counts the recipient of AEntry with AFields when a field the message uses is empty for it.
void CountEmptyFields(const TMailMerge& AMerge, const QString& AEntry,
                      const TRecipientFields& AFields, TRunPreview& VPreview)
{
    const QStringList empty = AMerge.EmptyFields(AEntry, AFields);
    if (empty.isEmpty())
        return;
    ++VPreview.EmptyFieldRecipients;
    for (const QString& field : empty)
        if (!VPreview.EmptyFields.contains(field, Qt::CaseInsensitive))
            VPreview.EmptyFields << field;
}

} // namespace

TRunPreview CvPreviewRun(const TRunPlan& APlan, const TRecipientSource& ARecipients)
{
    TRunPreview preview;
    const TMailMerge merge(APlan.Mail, APlan.Body);
    const bool personal = merge.Personal();
    preview.EmptySubject = APlan.Mail.Value(QStringLiteral("subject")).isEmpty();
    const TAttachmentCheck attachments =
        CvCheckAttachments(CvFixedAttachments(APlan.Mail.Attachments()));
    preview.MissingAttachments = attachments.Missing;
    preview.UnansweredAttachments = attachments.Unanswered;
    QSet<QString> sent = APlan.SentAddresses;
    for (int position = APlan.First; position < APlan.Passes && position < ARecipients.Count();
         ++position) {
        if (APlan.Decided.contains(position))
            continue;
        const QString entry = ARecipients.At(position);
        const std::optional<QStringList> addresses = CvEntryAddresses(entry);
        if (!addresses) {
            ++preview.NoAddress;
            continue;
        }
        const auto listed = [&APlan](const QString& A) { return APlan.DoNotSend.contains(A); };
        if (std::any_of(addresses->begin(), addresses->end(), listed)) {
            ++preview.DoNotSend;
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
        if (personal)
            CountEmptyFields(merge, entry, ARecipients.FieldsAt(position), preview);
    }
    return preview;
}

QString CvDoNotSendText(int ACount)
{
    return Counted(ACount,
                   QStringLiteral("recipient is on the do-not-send list and will be skipped."),
                   QStringLiteral("recipients are on the do-not-send list and will be skipped."));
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
    if (APreview.DoNotSend > 0)
        lines << CvDoNotSendText(APreview.DoNotSend);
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
    if (APreview.EmptyFieldRecipients > 0)
        lines << QStringLiteral("Warning: ") +
                     Counted(APreview.EmptyFieldRecipients,
                             QStringLiteral("recipient has an empty field the message uses"),
                             QStringLiteral("recipients have an empty field the message uses")) +
                     QStringLiteral(" (%1).").arg(APreview.EmptyFields.join(QStringLiteral(", ")));
    lines << QString() << AQuestion;
    return lines.join(u'\n');
}
