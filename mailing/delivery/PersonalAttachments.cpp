#include "mailing/delivery/PersonalAttachments.h"

#include "platform/CvBoundedFile.h"

namespace {

const QString NotFound = QStringLiteral("Attachment not found: ");
const QString ImageNotFound = QStringLiteral("Image not found: ");

// A file system that stops answering holds the delivery no longer than a read may.
bool IsReadableRegularFile(const QString& APath)
{
    const TCvFileLook look = CvLookAtFile(APath);
    return look.Kind == TCvFileKind::Regular && look.Readable;
}

} // namespace

std::optional<TDeliveryOutcome> CvMissingPersonalAttachment(const QStringList& APaths)
{
    for (const QString& path : APaths)
        if (!IsReadableRegularFile(path))
            return TDeliveryOutcome::Failed(CvAttachmentNotFoundText(path));
    return std::nullopt;
}

QString CvAttachmentNotFoundText(const QString& APath)
{
    return NotFound + APath;
}

std::optional<TDeliveryOutcome> CvMissingBodyImage(const QList<TBodyImage>& AImages)
{
    for (const TBodyImage& image : AImages) {
        if (image.Path.isEmpty())
            return TDeliveryOutcome::Failed(CvImageNotFoundText(image.Written));
        if (!IsReadableRegularFile(image.Path))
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
