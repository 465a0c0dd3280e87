/*
 * Keeps the content properties of a part as lines of its header list, getters and setters meeting
 * through shared name constants. Setting a disposition or a content type also splits off
 * parameters, which go to plain fields and are no longer in the stored line.
 */
#include "message/CvMessagePart.h"

namespace {

const QString ContentDispositionName = QStringLiteral("Content-Disposition");
const QString ContentTypeName = QStringLiteral("Content-Type");
const QString ContentTransferName = QStringLiteral("Content-Transfer-Encoding");
const QString ContentIDName = QStringLiteral("Content-ID");
const QString ContentLocationName = QStringLiteral("Content-Location");
const QString ContentDescriptionName = QStringLiteral("Content-Description");

} // namespace

QString TCvMessagePart::ContentDisposition() const
{
    return HeaderValue(ContentDispositionName);
}

QString TCvMessagePart::ContentType() const
{
    return HeaderValue(ContentTypeName);
}

QString TCvMessagePart::ContentTransfer() const
{
    return HeaderValue(ContentTransferName);
}

QString TCvMessagePart::ContentID() const
{
    return HeaderValue(ContentIDName);
}

QString TCvMessagePart::ContentLocation() const
{
    return HeaderValue(ContentLocationName);
}

QString TCvMessagePart::ContentDescription() const
{
    return HeaderValue(ContentDescriptionName);
}

void TCvMessagePart::SetContentDisposition(const QString& AValue)
{
    QString fileName;
    // For example, "attachment; filename=a.txt" is stored as "attachment" and "a.txt" goes to
    // FFileName.
    FHeaders.SetValue(ContentDispositionName,
                      RemoveHeaderParam(AValue, QStringLiteral("filename"), fileName, QuoteMIME));
    // A value without a file name leaves the earlier one in place, so changing only the
    // disposition does not lose it.
    if (!fileName.isEmpty())
        FFileName = fileName;
}

void TCvMessagePart::SetContentType(const QString& AValue)
{
    QString charSet;
    QString name;
    QString value = RemoveHeaderParam(AValue, QStringLiteral("charset"), charSet, QuoteMIME);
    // This starts from the already shortened value, not from AValue; otherwise the charset would
    // return to the stored line.
    value = RemoveHeaderParam(value, QStringLiteral("name"), name, QuoteMIME);
    FHeaders.SetValue(ContentTypeName, value);
    if (!charSet.isEmpty())
        FCharSet = charSet;
    if (!name.isEmpty())
        FName = name;
}

void TCvMessagePart::SetContentTransfer(const QString& AValue)
{
    FHeaders.SetValue(ContentTransferName, AValue);
}

void TCvMessagePart::SetContentID(const QString& AValue)
{
    FHeaders.SetValue(ContentIDName, AValue);
}

void TCvMessagePart::SetContentDescription(const QString& AValue)
{
    FHeaders.SetValue(ContentDescriptionName, AValue);
}

void TCvMessagePart::SetContentLocation(const QString& AValue)
{
    FHeaders.SetValue(ContentLocationName, AValue);
}

QString CvExtractFileName(const QString& APath)
{
    // "/tmp/a.txt" has its last "/" at 4, so the text from 5 on is "a.txt". Without a "/" the
    // index is -1 and the whole text comes back; a path ending in "/" gives an empty name.
    return APath.mid(APath.lastIndexOf(u'/') + 1);
}
