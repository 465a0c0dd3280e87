#include "message/CvAlternativeBody.h"

#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageEncoderMIME.h"
#include "message/CvMessageEncoderQuotedPrintable.h"
#include "message/CvText.h"

#include <QBuffer>

namespace {

const QString Utf8 = QStringLiteral("utf-8");

qsizetype EncodedLength(const QByteArray& AText, TCvMessageEncoder& AEncoder)
{
    QByteArray bytes = AText;
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QByteArray encoded;
    QBuffer dest(&encoded);
    dest.open(QIODevice::WriteOnly);
    AEncoder.Encode(source, dest);
    return encoded.size();
}

// A container part: the writer gives it a boundary of its own.
int AddContainer(TCvMessage& VMsg, const QString& AType, int AParent)
{
    TCvText& part = VMsg.MessageParts().AddPart<TCvText>();
    part.SetContentType(AType);
    part.SetParentPart(AParent);
    return VMsg.MessageParts().Count() - 1;
}

void AddText(TCvMessage& VMsg, const QString& AType, const QStringList& ALines, int AParent)
{
    TCvText& part = VMsg.MessageParts().AddPart<TCvText>(ALines);
    part.SetContentType(AType);
    part.SetCharSet(Utf8);
    part.SetContentTransfer(CvShorterTextTransfer(ALines));
    part.SetParentPart(AParent);
}

} // namespace

QString CvShorterTextTransfer(const QStringList& ALines)
{
    QByteArray text;
    for (const QString& line : ALines)
        text += line.toUtf8() + "\r\n";
    TCvMessageEncoderQuotedPrintable quotedPrintable;
    TCvMessageEncoderMIME base64;
    return EncodedLength(text, base64) < EncodedLength(text, quotedPrintable)
               ? QStringLiteral("base64")
               : QStringLiteral("quoted-printable");
}

void CvSetAlternativeBody(TCvMessage& VMsg, const QStringList& APlain, const QStringList& AHtml,
                          const QList<TCvInlineFile>& AFiles, bool AAttachmentsFollow)
{
    VMsg.SetBody({});
    VMsg.MessageParts().Clear();
    VMsg.SetEncoding(meMIME);
    VMsg.SetContentTransferEncoding(QString());
    int parent = -1;
    if (AAttachmentsFollow) {
        VMsg.SetContentType(QStringLiteral("multipart/mixed"));
        parent = AddContainer(VMsg, QStringLiteral("multipart/alternative"), -1);
    } else {
        VMsg.SetContentType(QStringLiteral("multipart/alternative"));
    }
    AddText(VMsg, QStringLiteral("text/plain"), APlain, parent);
    if (AFiles.isEmpty()) {
        AddText(VMsg, QStringLiteral("text/html"), AHtml, parent);
        return;
    }
    const int related = AddContainer(VMsg, QStringLiteral("multipart/related"), parent);
    AddText(VMsg, QStringLiteral("text/html"), AHtml, related);
    for (const TCvInlineFile& file : AFiles) {
        auto& part = VMsg.MessageParts().AddPart<TCvAttachmentFile>(file.Path);
        part.SetContentID(u'<' + file.ContentID + u'>');
        part.SetContentDisposition(QStringLiteral("inline"));
        part.SetParentPart(related);
    }
}
