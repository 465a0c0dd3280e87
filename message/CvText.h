#pragma once
// A text part: lines of text, written in the part's charset and transfer encoding.

#include "message/CvMessagePart.h"

#include <QStringList>

class TCvText : public TCvMessagePart {
public:
    explicit TCvText(const QStringList& ABody = {}) : FBody(ABody) {}

    const QStringList& Body() const { return FBody; }
    QStringList& Body() { return FBody; }
    virtual void SetBody(const QStringList& AValue) { FBody = AValue; }

    TCvMessagePartType PartType() const override { return mptText; }
    // The main values only (parameters dropped).
    QString ContentType() const override;
    QString ContentDisposition() const override;
    // True when any character of the body has a code above 127.
    bool IsBodyEncodingRequired() const;
    // Set on the part the writer makes of a message's body (it is written first, and written
    // again, not made again, when the message is written once more).
    bool MadeFromBody() const { return FMadeFromBody; }
    void SetMadeFromBody(bool AValue) { FMadeFromBody = AValue; }

private:
    QStringList FBody;
    bool FMadeFromBody = false;
};

// True when any character of ALines has a code above 127.
bool CvLinesNeedEncoding(const QStringList& ALines);
