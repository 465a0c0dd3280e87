/*
 * Holds the parts of a message and its attachment-encoding style. The part counts are a snapshot:
 * adding, deleting or clearing parts leaves them alone, so CountParts must run before they are
 * read.
 */
#include "message/CvMessageParts.h"

#include "message/CvMessageEncoderList.h"

TCvMessageParts::TCvMessageParts()
{
    // Going through the setter fills the name and the encoder pointer together, so the pointer is
    // not null once construction succeeds.
    SetAttachmentEncoding(QStringLiteral("MIME"));
}

TCvMessageParts::~TCvMessageParts() = default;

TCvMessagePart& TCvMessageParts::Items(int AIndex)
{
    return const_cast<TCvMessagePart&>(std::as_const(*this).Items(AIndex));
}

const TCvMessagePart& TCvMessageParts::Items(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw ECvPartIndexError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return *FItems[size_t(AIndex)];
}

void TCvMessageParts::Delete(int AIndex)
{
    Items(AIndex); // range check
    FItems.erase(FItems.begin() + AIndex);
}

void TCvMessageParts::CountParts()
{
    FAttachmentCount = FTextPartCount = FRelatedPartCount = 0;
    for (const auto& part : FItems) {
        if (!part->ContentID().isEmpty())
            ++FRelatedPartCount;
        if (part->PartType() == mptText)
            ++FTextPartCount;
        else
            ++FAttachmentCount;
    }
}

void TCvMessageParts::SetAttachmentEncoding(const QString& AValue)
{
    // The lookup comes before both assignments, so an unknown name leaves the old name and pointer
    // still matching.
    const TCvMessageEncoderInfo* info = TCvMessageEncoderList::ByName(AValue);
    if (info == nullptr)
        throw ECvMessageEncoderNotFound(QStringLiteral("Message encoder not found: ") + AValue);
    FAttachmentEncoding = AValue;
    FMessageEncoderInfo = info;
}
