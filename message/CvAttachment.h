#pragma once
// An attachment: a part whose content is read from a byte stream while it is written. The
// stream is open only between OpenLoadStream and CloseLoadStream.

#include "message/CvMessagePart.h"

#include <QIODevice>

class TCvAttachment : public TCvMessagePart {
public:
    TCvMessagePartType PartType() const override { return mptAttachment; }
    // The main values only (parameters dropped).
    QString ContentType() const override;
    QString ContentDisposition() const override;

    // Opens the content for reading from its start; throws ECvException when it cannot. When it
    // is open already, the same stream goes back to its start (so content opened ahead of
    // writing is the content written).
    virtual QIODevice& OpenLoadStream() = 0;
    // Closes what OpenLoadStream opened; safe to call when nothing is open. Never throws.
    virtual void CloseLoadStream() noexcept = 0;

    // The media type of the content, from the shared MIME-info database: by the file-name part
    // of FileName, then by the first bytes of the load stream (opened here, left open at its
    // start); "application/octet-stream" when neither tells. Throws what OpenLoadStream throws.
    virtual QString DetectContentType();

protected:
    TCvAttachment() = default;
};
