/*
 * Opens the stored file on demand and keeps the stream until it is closed or the part is
 * destroyed.
 */
#include "message/CvAttachmentFile.h"

TCvAttachmentFile::TCvAttachmentFile(const QString& APath) : FStoredPathName(APath)
{
    SetFileName(CvExtractFileName(APath));
}

TCvAttachmentFile::~TCvAttachmentFile()
{
    // Closed first, so a temporary file is no longer open when removed.
    CloseLoadStream();
    if (FFileIsTempFile && !FStoredPathName.isEmpty())
        QFile::remove(FStoredPathName);
}

QIODevice& TCvAttachmentFile::OpenLoadStream()
{
    // When rewinding fails, the file is closed and opened afresh below.
    if (FStream && FStream->seek(0))
        return *FStream;
    CloseLoadStream();
    auto file = std::make_unique<QFile>(FStoredPathName);
    if (!file->open(QIODevice::ReadOnly))
        throw ECvFileOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                                   .arg(FStoredPathName, file->errorString()));
    FStream = std::move(file);
    return *FStream;
}

void TCvAttachmentFile::CloseLoadStream() noexcept
{
    FStream.reset();
}
