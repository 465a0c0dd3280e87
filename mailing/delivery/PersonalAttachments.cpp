#include "mailing/delivery/PersonalAttachments.h"

#include "platform/CvRegularFile.h"

namespace {

const QString NotFound = QStringLiteral("Attachment not found: ");

} // namespace

std::optional<TDeliveryOutcome> CvMissingPersonalAttachment(const QStringList& APaths)
{
    for (const QString& path : APaths)
        if (!CvIsReadableRegularFile(path))
            return TDeliveryOutcome::Failed(NotFound + path);
    return std::nullopt;
}

bool CvIsMissingPersonalAttachment(const TDeliveryOutcome& AOutcome)
{
    // No other reason begins so: server replies begin with their code, the mail program's
    // with "mail program".
    return AOutcome.Kind == TOutcomeKind::Failed && AOutcome.Reason.startsWith(NotFound);
}
