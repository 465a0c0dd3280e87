#pragma once
// The ordered parts of a message, owned here: AddPart creates a part in the collection, and
// deleting or clearing destroys parts. Also keeps the message's attachment-encoding style,
// which must name an entry of the message-encoder registry.

#include "message/CvMessagePart.h"
#include "platform/CvException.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TCvMessageEncoderInfo;

CV_DECLARE_EXCEPTION(ECvMessageEncoderNotFound, ECvException)
CV_DECLARE_EXCEPTION(ECvPartIndexError, ECvException)

class TCvMessageParts {
public:
    TCvMessageParts();
    TCvMessageParts(const TCvMessageParts&) = delete;
    TCvMessageParts& operator=(const TCvMessageParts&) = delete;
    ~TCvMessageParts();

    int Count() const { return int(FItems.size()); }
    // Throws ECvPartIndexError when AIndex is out of range.
    TCvMessagePart& Items(int AIndex);
    const TCvMessagePart& Items(int AIndex) const;

    // Creates a part of type TPart (TCvText, TCvAttachmentFile, ...) at the end and returns it.
    template <class TPart, class... TArgs> TPart& AddPart(TArgs&&... AArgs)
    {
        auto part = std::make_unique<TPart>(std::forward<TArgs>(AArgs)...);
        TPart& result = *part;
        FItems.push_back(std::move(part));
        return result;
    }
    // Destroys the part at AIndex.
    void Delete(int AIndex);
    void Clear() { FItems.clear(); }

    // Counts the parts by type; a part with a ContentID also counts as related.
    void CountParts();
    int AttachmentCount() const { return FAttachmentCount; }
    int TextPartCount() const { return FTextPartCount; }
    int RelatedPartCount() const { return FRelatedPartCount; }

    QString AttachmentEncoding() const { return FAttachmentEncoding; }
    // Throws ECvMessageEncoderNotFound ("Message encoder not found: <name>") for a name the
    // registry does not hold; nothing changes then.
    void SetAttachmentEncoding(const QString& AValue);
    const TCvMessageEncoderInfo* MessageEncoderInfo() const { return FMessageEncoderInfo; }

private:
    std::vector<std::unique_ptr<TCvMessagePart>> FItems;
    int FAttachmentCount = 0;
    int FTextPartCount = 0;
    int FRelatedPartCount = 0;
    QString FAttachmentEncoding;
    const TCvMessageEncoderInfo* FMessageEncoderInfo = nullptr;
};
