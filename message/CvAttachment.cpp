/*
 * Cuts header values down to their main part and detects the media type from file name and
 * content.
 */
#include "message/CvAttachment.h"

#include <QMimeDatabase>

QString TCvAttachment::ContentType() const
{
    return HeaderMainValue(TCvMessagePart::ContentType());
}

QString TCvAttachment::ContentDisposition() const
{
    return HeaderMainValue(TCvMessagePart::ContentDisposition());
}

QString TCvAttachment::DetectContentType()
{
    QIODevice& stream = OpenLoadStream();
    const QMimeType type =
        QMimeDatabase().mimeTypeForFileNameAndData(CvExtractFileName(FileName()), &stream);
    // Detection may have read some of the content, so the stream is rewound for whoever writes it
    // next; a sequential device cannot seek.
    if (!stream.isSequential())
        stream.seek(0);
    // An empty file is "application/x-zerosize" to the database, a name no mail reader knows.
    if (!type.isValid() || type.isDefault() ||
        type.name() == QLatin1String("application/x-zerosize"))
        return QStringLiteral("application/octet-stream");
    return type.name();
}
