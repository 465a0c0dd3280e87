#pragma once
// One part of a message: a text part (TCvText) or an attachment (TCvAttachment). The six header
// properties live as lines of the part's own Headers list (folded when long, read unfolded);
// CharSet, FileName, Name and ParentPart are plain fields. Parts are created and owned by a
// TCvMessageParts collection; this base class cannot be created by itself.

#include "message/CvHeaderList.h"

#include <QString>

enum TCvMessagePartType { mptText, mptAttachment };

class TCvMessagePart {
public:
    TCvMessagePart(const TCvMessagePart&) = delete;
    TCvMessagePart& operator=(const TCvMessagePart&) = delete;
    virtual ~TCvMessagePart() = default;

    virtual QString ContentDisposition() const;
    virtual QString ContentType() const;
    virtual QString ContentTransfer() const;
    virtual QString ContentID() const;
    virtual QString ContentLocation() const;
    virtual QString ContentDescription() const;
    // Stores the value without its "filename" parameter, which (when not empty) becomes FileName.
    virtual void SetContentDisposition(const QString& AValue);
    // Stores the value without its "charset" and "name" parameters, which (when not empty)
    // become CharSet and Name.
    virtual void SetContentType(const QString& AValue);
    virtual void SetContentTransfer(const QString& AValue);
    virtual void SetContentID(const QString& AValue);
    virtual void SetContentDescription(const QString& AValue);
    virtual void SetContentLocation(const QString& AValue);
    virtual TCvMessagePartType PartType() const { return mptAttachment; }

    QString CharSet() const { return FCharSet; }
    void SetCharSet(const QString& AValue) { FCharSet = AValue; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& AValue) { FFileName = AValue; }
    QString Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    // Index of the multipart part this part belongs to; -1 for the top level.
    int ParentPart() const { return FParentPart; }
    void SetParentPart(int AValue) { FParentPart = AValue; }

    // Lines written after the standard header lines of the part.
    TCvHeaderList& ExtraHeaders() { return FExtraHeaders; }
    const TCvHeaderList& ExtraHeaders() const { return FExtraHeaders; }
    void SetExtraHeaders(const TCvHeaderList& AValue) { FExtraHeaders.AssignLines(AValue); }
    const TCvHeaderList& Headers() const { return FHeaders; }

protected:
    TCvMessagePart() = default;
    // The unfolded value of the header line AName.
    QString HeaderValue(const QString& AName) const { return FHeaders.Values(AName); }

private:
    QString FCharSet;
    QString FFileName;
    QString FName;
    int FParentPart = -1;
    TCvHeaderList FExtraHeaders{QuoteRFC822};
    TCvHeaderList FHeaders{QuoteRFC822};
};

// The file-name part of a path: the text after the last "/".
QString CvExtractFileName(const QString& APath);
