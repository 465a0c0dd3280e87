#include "message/CvMessageReader.h"

#include "coders/CvDecoderQuotedPrintable.h"
#include "coders/CvEMailAddress.h"
#include "coders/CvGlobalProtocols.h"
#include "coders/CvHeaderDecoding.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace {

struct THeaderField {
    QString Name;
    QString Value; // unfolded, not decoded
};

// One entity (the message or a part): its header fields and its raw content.
struct TEntity {
    QList<THeaderField> Fields;
    QByteArrayView Content;

    QString Value(QStringView AName) const
    {
        for (const THeaderField& field : Fields)
            if (field.Name.compare(AName, Qt::CaseInsensitive) == 0)
                return field.Value;
        return {};
    }
};

// The line of AText that starts at AStart, without its line end; VNext is where the next one
// starts.
QByteArrayView LineAt(QByteArrayView AText, qsizetype AStart, qsizetype& VNext)
{
    const qsizetype lf = AText.indexOf('\n', AStart);
    VNext = lf < 0 ? AText.size() : lf + 1;
    qsizetype end = lf < 0 ? AText.size() : lf;
    if (end > AStart && AText[end - 1] == '\r')
        --end;
    return AText.sliced(AStart, end - AStart);
}

// Header bytes as text: UTF-8 where they are (8-bit headers), else one character per byte.
QString HeaderText(QByteArrayView ABytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(ABytes);
    return utf8.hasError() ? QString::fromLatin1(ABytes) : text;
}

// The header fields up to the first empty line, and the content after it.
TEntity ReadEntity(QByteArrayView AText)
{
    TEntity entity;
    qsizetype position = 0;
    while (position < AText.size()) {
        qsizetype next = 0;
        const QByteArrayView line = LineAt(AText, position, next);
        position = next;
        if (line.isEmpty())
            break;
        if ((line[0] == ' ' || line[0] == '\t') && !entity.Fields.isEmpty()) {
            entity.Fields.last().Value += HeaderText(line); // unfolding: the line break goes
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue; // no field: skipped, as readers do
        entity.Fields.append(
            {HeaderText(line.first(colon)).trimmed(), HeaderText(line.sliced(colon + 1))});
    }
    for (THeaderField& field : entity.Fields)
        field.Value = CvTrim(field.Value).toString();
    entity.Content = AText.sliced(position);
    return entity;
}

// The parts of a multipart content between its delimiter lines "--boundary"; the line break
// before a delimiter belongs to it (RFC 2046, 5.1.1).
QList<QByteArrayView> SplitParts(QByteArrayView AContent, const QByteArray& ABoundary)
{
    const QByteArray dashes = "--" + ABoundary;
    QList<QByteArrayView> parts;
    qsizetype partStart = -1;
    qsizetype position = 0;
    while (position < AContent.size()) {
        qsizetype next = 0;
        const qsizetype lineStart = position;
        const QByteArrayView line = LineAt(AContent, position, next);
        position = next;
        if (!line.startsWith(dashes))
            continue;
        const QByteArrayView rest = line.sliced(dashes.size());
        const bool closing = rest.startsWith("--");
        if (!closing && !rest.trimmed().isEmpty())
            continue;
        if (partStart >= 0) {
            qsizetype end = lineStart;
            if (end > partStart && AContent[end - 1] == '\n')
                --end;
            if (end > partStart && AContent[end - 1] == '\r')
                --end;
            parts.append(AContent.sliced(partStart, std::max(end, partStart) - partStart));
        }
        if (closing)
            return parts;
        partStart = position;
    }
    if (partStart >= 0 && partStart < AContent.size())
        parts.append(AContent.sliced(partStart)); // an unclosed last part still counts
    return parts;
}

bool IsBase64Char(char AChar)
{
    return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z') ||
           (AChar >= '0' && AChar <= '9') || AChar == '+' || AChar == '/';
}

// What base64 content decodes to, counted without decoding it (attachments may be large).
qint64 Base64DecodedSize(QByteArrayView AContent)
{
    qint64 digits = 0;
    for (char c : AContent) {
        if (c == '=')
            break;
        if (IsBase64Char(c))
            ++digits;
    }
    return digits * 6 / 8;
}

QString TransferEncoding(const TEntity& AEntity)
{
    return HeaderMainValue(AEntity.Value(u"Content-Transfer-Encoding")).toLower();
}

QByteArray Decoded(const TEntity& AEntity)
{
    const QString transfer = TransferEncoding(AEntity);
    if (transfer == u"base64")
        return QByteArray::fromBase64(AEntity.Content.toByteArray());
    if (transfer == u"quoted-printable")
        return CvDecodeQuotedPrintable(AEntity.Content.toByteArray());
    return AEntity.Content.toByteArray();
}

qint64 DecodedSize(const TEntity& AEntity)
{
    if (TransferEncoding(AEntity) == u"base64")
        return Base64DecodedSize(AEntity.Content);
    return Decoded(AEntity).size();
}

// A quoted display name as the address parser leaves it: without its quotes, with its
// quoted-pairs ("\x" for "x", RFC 5322, 3.2.1) still in. Encoded-words hold no backslash.
QString WithoutQuotedPairs(const QString& AName)
{
    QString name;
    name.reserve(AName.size());
    for (qsizetype i = 0; i < AName.size(); ++i) {
        if (AName[i] == u'\\' && i + 1 < AName.size())
            ++i;
        name += AName[i];
    }
    return name;
}

QList<TCvReadAddress> ReadAddresses(const QString& AValue)
{
    TCvEMailAddressList list;
    list.SetEMailAddresses(AValue);
    QList<TCvReadAddress> addresses;
    for (int i = 0; i < list.Count(); ++i)
        addresses.append(
            {CvDecodeHeaderText(WithoutQuotedPairs(list[i].Name())), list[i].Address()});
    return addresses;
}

// A Content-ID as written, "<id>", without its angle brackets and blanks.
QString WithoutAngleBrackets(const QString& AValue)
{
    QString id = AValue.trimmed();
    if (id.startsWith(u'<') && id.endsWith(u'>') && id.size() >= 2)
        id = id.sliced(1, id.size() - 2).trimmed();
    return id;
}

class TReader {
public:
    explicit TReader(TCvReadMessage& VMessage) : FMessage(VMessage) {}

    // AParentType: the multipart type AEntity is a part of, in lower case; empty for the message.
    void Walk(const TEntity& AEntity, int ADepth, const QString& AParentType)
    {
        const QString contentType = AEntity.Value(u"Content-Type");
        const QString type = HeaderMainValue(contentType).toLower();
        if (type.startsWith(u"multipart/")) {
            if (ADepth >= CvMessageReaderMaxDepth)
                return;
            const QByteArray boundary =
                HeaderParamValue(contentType, QStringLiteral("boundary"), QuoteMIME).toLatin1();
            if (!boundary.isEmpty()) {
                for (QByteArrayView part : SplitParts(AEntity.Content, boundary))
                    Walk(ReadEntity(part), ADepth + 1, type);
                return;
            }
        }
        Leaf(AEntity, type.isEmpty() ? QStringLiteral("text/plain") : type, contentType,
             AParentType);
    }

private:
    void Leaf(const TEntity& AEntity, const QString& AType, const QString& AContentType,
              const QString& AParentType)
    {
        const QString disposition = AEntity.Value(u"Content-Disposition");
        const bool attachmentDisposition =
            HeaderMainValue(disposition).compare(u"attachment", Qt::CaseInsensitive) == 0;
        QString fileName = CvDecodeHeaderParam(disposition, QStringLiteral("filename"));
        if (fileName.isEmpty())
            fileName = CvDecodeHeaderParam(AContentType, QStringLiteral("name"));
        const bool attachment = attachmentDisposition || !fileName.isEmpty();
        if (!FBodyFound && AType == u"text/plain" && !attachment) {
            FBodyFound = true;
            FMessage.BodyCharset =
                HeaderParamValue(AContentType, QStringLiteral("charset"), QuoteMIME);
            FMessage.Body = DecodedText(AEntity, AContentType);
            return;
        }
        if (FMessage.Html.isNull() && AType == u"text/html" && !attachment) {
            FMessage.Html = DecodedText(AEntity, AContentType);
            if (FMessage.Html.isNull())
                FMessage.Html = QStringLiteral(""); // an empty HTML form is one all the same
            return;
        }
        const QString contentID = WithoutAngleBrackets(AEntity.Value(u"Content-ID"));
        if (AParentType == u"multipart/related" && !contentID.isEmpty() && !attachmentDisposition) {
            KeepInline(AEntity, contentID, AType);
            return;
        }
        if (AParentType == u"multipart/alternative" && !attachment)
            return; // another form of the body
        FMessage.Attachments.append({fileName, AType, DecodedSize(AEntity)});
    }

    static QString DecodedText(const TEntity& AEntity, const QString& AContentType)
    {
        QString charset = HeaderParamValue(AContentType, QStringLiteral("charset"), QuoteMIME);
        if (charset.isEmpty())
            charset = QStringLiteral("us-ascii");
        QString text = CvDecodeCharsetBytes(charset, Decoded(AEntity));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return text;
    }

    void KeepInline(const TEntity& AEntity, const QString& AContentID, const QString& AType)
    {
        if (FMessage.InlineParts.size() >= CvMessageReaderMaxInlineParts)
            return;
        // Base64 is counted before it is decoded; other content decodes to no more than it is.
        const qint64 room = CvMessageReaderMaxInlineBytes - FInlineBytes;
        if (TransferEncoding(AEntity) == u"base64" && Base64DecodedSize(AEntity.Content) > room)
            return;
        QByteArray data = Decoded(AEntity);
        if (data.size() > room)
            return;
        FInlineBytes += data.size();
        FMessage.InlineParts.append({AContentID, AType, std::move(data)});
    }

    TCvReadMessage& FMessage;
    bool FBodyFound = false;
    qint64 FInlineBytes = 0;
};

// A display name is quoted when it holds one of these (RFC 5322, 3.2.3).
constexpr char16_t NameSpecials[] = u"()<>@,:;.\"[]";

} // namespace

QString TCvReadAddress::Text() const
{
    if (Name.isEmpty())
        return Address;
    const bool special = std::any_of(Name.begin(), Name.end(), [](QChar AChar) {
        return QStringView(NameSpecials).contains(AChar);
    });
    if (!special)
        return Name + QStringLiteral(" <") + Address + u'>';
    QString quoted = Name;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + quoted + QStringLiteral("\" <") + Address + u'>';
}

QString TCvReadMessage::Joined(const QList<TCvReadAddress>& AAddresses)
{
    QStringList texts;
    for (const TCvReadAddress& address : AAddresses)
        texts.append(address.Text());
    return texts.join(QStringLiteral(", "));
}

TCvReadMessage CvReadMessage(const QByteArray& AMessage)
{
    TCvReadMessage message;
    const TEntity top = ReadEntity(AMessage);
    message.From = ReadAddresses(top.Value(u"From"));
    message.To = ReadAddresses(top.Value(u"To"));
    message.Subject = CvDecodeHeaderText(top.Value(u"Subject"));
    message.Date = top.Value(u"Date");
    TReader(message).Walk(top, 0, QString());
    return message;
}
