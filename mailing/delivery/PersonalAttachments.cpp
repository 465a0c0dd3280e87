#include "mailing/delivery/PersonalAttachments.h"

#include "platform/CvBoundedFile.h"
#include "platform/CvRegularFile.h"

namespace {

const QString NotFound = QStringLiteral("Attachment not found: ");
const QString ImageNotFound = QStringLiteral("Image not found: ");

} // namespace

std::optional<TDeliveryOutcome> CvMissingPersonalAttachment(const QStringList& APaths)
{
    for (const QString& path : APaths)
        if (!CvIsReadableRegularFile(path))
            return TDeliveryOutcome::Failed(NotFound + path);
    return std::nullopt;
}

std::optional<TDeliveryOutcome> CvMissingBodyImage(const QList<TBodyImage>& AImages)
{
    for (const TBodyImage& image : AImages) {
        if (image.Path.isEmpty())
            return TDeliveryOutcome::Failed(CvImageNotFoundText(image.Written));
        const TCvFileLook look = CvLookAtFile(image.Path);
        if (look.Kind != TCvFileKind::Regular || !look.Readable)
            return TDeliveryOutcome::Failed(CvImageNotFoundText(image.Path));
    }
    return std::nullopt;
}

QString CvImageNotFoundText(const QString& APath)
{
    return ImageNotFound + APath;
}

bool CvIsMissingPersonalAttachment(const TDeliveryOutcome& AOutcome)
{
    // No other reason begins so: server replies begin with their code, the mail program's
    // with "mail program".
    return AOutcome.Kind == TOutcomeKind::Failed &&
           (AOutcome.Reason.startsWith(NotFound) || AOutcome.Reason.startsWith(ImageNotFound));
}
