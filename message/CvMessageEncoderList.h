#pragma once
// The process-wide registry of attachment-encoding styles by name (case ignored): "MIME", "QP",
// "binhex4", "UUE" and "XXE", registered on first use. Only "MIME" and "QP" have encoders in this
// system; the registry otherwise serves to check AttachmentEncoding names.

#include "message/CvMessageEncoder.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TCvMessage;

class TCvMessageEncoderInfo {
public:
    using TFactory = std::function<std::unique_ptr<TCvMessageEncoder>()>;

    TCvMessageEncoderInfo(const QString& AName, TFactory AFactory, const QString& ADefaultType);
    virtual ~TCvMessageEncoderInfo() = default;

    const QString& Name() const { return FName; }
    // A new encoder of this style, or nullptr when the system has no writer for it.
    std::unique_ptr<TCvMessageEncoder> CreateEncoder() const;
    // Gives a message without ContentType the default type of the style.
    virtual void InitializeHeaders(TCvMessage& AMsg) const;

private:
    QString FName;
    TFactory FFactory;
    QString FDefaultType;
};

class TCvMessageEncoderList {
public:
    // Adds AInfo unless an entry of its name exists. Entries live until the process ends.
    static void RegisterEncoder(std::unique_ptr<TCvMessageEncoderInfo> AInfo);
    // The entry named AName (case ignored), or nullptr.
    static const TCvMessageEncoderInfo* ByName(const QString& AName);

private:
    static std::vector<std::unique_ptr<TCvMessageEncoderInfo>>& Entries();
};
