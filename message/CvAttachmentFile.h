#pragma once
// An attachment read from a file. Creating it never touches the file; the file is opened only
// while its content is written. The file is deleted on destruction only when FileIsTempFile is
// set, so an attachment made from a user's file never deletes that file.

#include "message/CvAttachment.h"
#include "platform/CvBoundedFile.h"
#include "platform/CvException.h"

#include <memory>

CV_DECLARE_EXCEPTION(ECvFileOpenError, ECvException)

class TCvAttachmentFile : public TCvAttachment {
public:
    // FileName becomes the file-name part of APath (may be empty).
    explicit TCvAttachmentFile(const QString& APath = QString());
    ~TCvAttachmentFile() override;

    QString StoredPathName() const { return FStoredPathName; }
    void SetStoredPathName(const QString& APath) { FStoredPathName = APath; }
    bool FileIsTempFile() const { return FFileIsTempFile; }
    void SetFileIsTempFile(bool AValue) { FFileIsTempFile = AValue; }

    // Throws ECvFileOpenError ("Cannot open file ...") when the file cannot be read,
    // ECvFileNoAnswer when its file system does not answer (CvBoundedFile.h: the open and every
    // read of the stream are bounded), ECvCancelled when the delivery is cancelled meanwhile.
    QIODevice& OpenLoadStream() override;
    void CloseLoadStream() noexcept override;

private:
    QString FStoredPathName;
    bool FFileIsTempFile = false;
    std::unique_ptr<TCvBoundedFile> FStream;
};
