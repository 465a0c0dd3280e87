#include "message/CvAttachmentFile.h"

#include "platform/CvCancellation.h"

#include <QFile>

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
    if (FStream && FStream->seek(0))
        return *FStream;
    CloseLoadStream();
    auto file = std::make_unique<TCvBoundedFile>(FStoredPathName);
    try {
        file->OpenForReading();
    } catch (const ECvFileNoAnswer&) {
        throw;
    } catch (const ECvCancelled&) {
        throw;
    } catch (const ECvException& E) {
        throw ECvFileOpenError(E.Message());
    }
    FStream = std::move(file);
    return *FStream;
}

void TCvAttachmentFile::CloseLoadStream() noexcept
{
    FStream.reset();
}
