/*
 * Keeps the table of encoding styles, which is filled on first use and can grow through
 * RegisterEncoder. One mutex covers both lookup and registration, yet ByName hands out plain
 * pointers that are used after the lock is gone. This holds because each entry sits in its own
 * unique_ptr and is not removed: a growing vector moves the owners, not the entries.
 */
#include "message/CvMessageEncoderList.h"

#include "message/CvMessage.h"
#include "message/CvMessageEncoderMIME.h"
#include "message/CvMessageEncoderQuotedPrintable.h"

#include <algorithm>
#include <mutex>

namespace {

template <class TEncoder> std::unique_ptr<TCvMessageEncoder> Make()
{
    return std::make_unique<TEncoder>();
}

std::unique_ptr<TCvMessageEncoderInfo>
Info(const char* AName, TCvMessageEncoderInfo::TFactory AFactory, const char* ADefaultType)
{
    return std::make_unique<TCvMessageEncoderInfo>(QString::fromLatin1(AName), std::move(AFactory),
                                                   QString::fromLatin1(ADefaultType));
}

std::mutex RegistryMutex;

} // namespace

TCvMessageEncoderInfo::TCvMessageEncoderInfo(const QString& AName, TFactory AFactory,
                                             const QString& ADefaultType)
    : FName(AName), FFactory(std::move(AFactory)), FDefaultType(ADefaultType)
{
}

std::unique_ptr<TCvMessageEncoder> TCvMessageEncoderInfo::CreateEncoder() const
{
    // A style without a factory, such as "UUE", gives nullptr, so the result must be tested before
    // use; calling an empty std::function would throw.
    return FFactory ? FFactory() : nullptr;
}

void TCvMessageEncoderInfo::InitializeHeaders(TCvMessage& AMsg) const
{
    if (AMsg.ContentType().isEmpty())
        AMsg.SetContentType(FDefaultType);
}

std::vector<std::unique_ptr<TCvMessageEncoderInfo>>& TCvMessageEncoderList::Entries()
{
    static std::vector<std::unique_ptr<TCvMessageEncoderInfo>> entries = [] {
        // Built with push_back because an initializer list would have to copy the unique_ptrs.
        std::vector<std::unique_ptr<TCvMessageEncoderInfo>> list;
        list.push_back(Info("MIME", Make<TCvMessageEncoderMIME>, "multipart/mixed"));
        list.push_back(Info("QP", Make<TCvMessageEncoderQuotedPrintable>, "multipart/mixed"));
        list.push_back(Info("binhex4", nullptr, "text/plain"));
        list.push_back(Info("UUE", nullptr, "text/plain"));
        list.push_back(Info("XXE", nullptr, "text/plain"));
        return list;
    }();
    return entries;
}

void TCvMessageEncoderList::RegisterEncoder(std::unique_ptr<TCvMessageEncoderInfo> AInfo)
{
    const std::lock_guard lock(RegistryMutex);
    auto& entries = Entries();
    // The same case-blind match as in ByName, so "mime" counts as a duplicate of "MIME" and the
    // new entry is discarded. AInfo must not be null.
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& AEntry) {
        return AEntry->Name().compare(AInfo->Name(), Qt::CaseInsensitive) == 0;
    });
    // Entries are never replaced: messages keep pointers to them.
    if (it == entries.end())
        entries.push_back(std::move(AInfo));
}

const TCvMessageEncoderInfo* TCvMessageEncoderList::ByName(const QString& AName)
{
    const std::lock_guard lock(RegistryMutex);
    for (const auto& entry : Entries())
        if (entry->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return entry.get();
    return nullptr;
}
