#include "message/CvMessageClient.h"

#include "coders/CvCharsetTable.h"
#include "coders/CvCoder.h"
#include "coders/CvCoderHeader.h"
#include "coders/CvGlobalProtocols.h"
#include "message/CvAttachment.h"
#include "message/CvHeaderLineFolding.h"
#include "message/CvIOHandlerStream.h"
#include "message/CvMIMEBoundaryStrings.h"
#include "message/CvMessage.h"
#include "message/CvMessageEncoderMIME.h"
#include "message/CvMessageEncoderQuotedPrintable.h"
#include "message/CvText.h"
#include "platform/CvBoundedFile.h"
#include "platform/CvIOHandler.h"
#include "platform/CvIOHandlerMemory.h"
#include "platform/CvScopeExit.h"

#include <QBuffer>
#include <algorithm>
#include <cstring>

namespace {

const QString Preamble = QStringLiteral("This is a multi-part message in MIME format");
// RFC 5322, 2.1.1: the line length that part header lines keep to.
constexpr int MaxHeaderLineLength = 78;
// Where the file name starts in the line "<tab>name=\"".
constexpr int NameParameterColumn = 7;

// Transfer encodings compare without regard to case, so "Base64" and "BASE64" take the same
// branch.
bool Is(const QString& AValue, const char16_t* AName)
{
    return AValue.compare(QStringView(AName), Qt::CaseInsensitive) == 0;
}

// Lines as they may go on the wire: a line holding CR or LF becomes several lines.
QStringList SafeTextLines(const QStringList& ALines)
{
    QStringList safe;
    safe.reserve(ALines.size());
    for (const QString& line : ALines) {
        // Splitting has to happen before dot-stuffing: in a line holding "x", a line break and
        // ".y", the dot starts a wire line of its own and must be seen as such.
        if (std::any_of(line.begin(), line.end(), IsLineBreak))
            safe += CvSplitLines(line);
        else
            safe += line;
    }
    return safe;
}

// A value inside double quotes: backslash and double quote escaped.
QString QuotedString(const QString& AValue)
{
    QString quoted = AValue;
    // Backslashes are doubled first; in the other order the backslash put before each quote would
    // itself be doubled. The value a"b\c becomes "a\"b\\c".
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + quoted + u'"';
}

bool IsPlainAsciiName(const QString& AName)
{
    // Control characters fail this test as well as non-ASCII ones, so a name with a tab or a line
    // break goes out percent-encoded and not inside quotes.
    return std::all_of(AName.begin(), AName.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// RFC 2231 attribute-char: what a parameter value in the extended form may carry unescaped.
bool IsAttributeChar(char AByte)
{
    return (AByte >= 'a' && AByte <= 'z') || (AByte >= 'A' && AByte <= 'Z') ||
           (AByte >= '0' && AByte <= '9') || std::strchr("!#$&+-.^_`{|}~", AByte) != nullptr;
}

// The UTF-8 bytes of AName in RFC 2231 form, one piece per character, so that no section
// boundary falls inside a character.
QStringList PercentEncodedCharacters(const QString& AName)
{
    QStringList pieces;
    for (qsizetype i = 0; i < AName.size(); ++i) {
        // A high surrogate and the unit after it are converted together, since half a pair has no
        // UTF-8 form. U+1F600 gives the single piece "%F0%9F%98%80", and the loop then skips the
        // second unit.
        const qsizetype length = AName[i].isHighSurrogate() && i + 1 < AName.size() ? 2 : 1;
        QString piece;
        for (const char byte : AName.mid(i, length).toUtf8()) {
            if (IsAttributeChar(byte))
                piece += QLatin1Char(byte);
            else
                piece += u'%' + QString::number(uchar(byte), 16).rightJustified(2, u'0').toUpper();
        }
        pieces += piece;
        i += length - 1;
    }
    return pieces;
}

// The "filename" lines of Content-Disposition. A plain ASCII name that fits its line stays a
// quoted string; any other goes in the RFC 2231 form in UTF-8, which readers decode exactly
// (RFC 2047 words are not allowed inside a quoted parameter, RFC 2047, 5), split into numbered
// sections where one line would be too long.
QStringList FileNameLines(const QString& AName)
{
    // The tab, "filename=" and the two quotes take 12 columns, so a plain name without escapes
    // stays in this form up to 66 characters.
    const QString quoted = QStringLiteral("\tfilename=") + QuotedString(AName);
    if (IsPlainAsciiName(AName) && quoted.size() <= MaxHeaderLineLength)
        return {quoted};
    const QStringList pieces = PercentEncodedCharacters(AName);
    // The prefix takes 18 columns, which leaves 60 for the encoded name. No quotes are used, since
    // the extended form has none.
    const QString whole = QStringLiteral("\tfilename*=UTF-8''") + pieces.join(QString());
    if (whole.size() <= MaxHeaderLineLength)
        return {whole};
    QStringList lines;
    // Only section 0 names the character set. Its prefix is 20 columns, so with the ";" it holds
    // up to 57 encoded characters; section 1 has a prefix of 13 and holds 64. A name of 100
    // letters is thus split 57 and 43.
    QString line = QStringLiteral("\tfilename*0*=UTF-8''");
    qsizetype prefix = line.size();
    for (const QString& piece : pieces) {
        // One more column for the ";" that ends every section but the last.
        if (line.size() > prefix && line.size() + piece.size() + 1 > MaxHeaderLineLength) {
            lines += line + u';';
            // The finished section is already in the list, so the list size is the number of the
            // next one.
            line = QStringLiteral("\tfilename*%1*=").arg(lines.size());
            prefix = line.size();
        }
        line += piece;
    }
    return lines << line;
}

} // namespace

// --- line writers -------------------------------------------------------------------------

void TCvMessageClient::WriteHeaderLine(const QString& ALine)
{
    MessageIOHandler().WriteLn(WithoutBareLineBreaks(ALine));
}

void TCvMessageClient::WriteHeaderLines(const QStringList& ALines)
{
    QStringList safe;
    safe.reserve(ALines.size());
    for (const QString& line : ALines)
        safe += WithoutBareLineBreaks(line);
    MessageIOHandler().Write(safe);
}

// Text lines differ from header lines in that they may be dot-stuffed, so body content has to come
// through here and not go to the handler directly.
void TCvMessageClient::WriteTextLines(const QStringList& ALines, const TCvByteEncoding* AEncoding)
{
    if (DotStuffing())
        MessageIOHandler().WriteRFCStrings(SafeTextLines(ALines), false, AEncoding);
    else
        MessageIOHandler().Write(SafeTextLines(ALines), AEncoding);
}

// --- message ------------------------------------------------------------------------------

void TCvMessageClient::SendMsg(TCvMessage& AMsg, bool AHeadersOnly)
{
    // The writes of one message go out in pieces of the handler's buffer size; what was written
    // before a failure stays written.
    TCvWriteBufferScope buffer(MessageIOHandler(), TCvIOHandler::WriteBufferThreshold,
                               TCvWriteBufferScope::KeepWritten);
    // A message with NoEncode set goes out as its owner built it: Headers() is written without
    // GenerateHeader, and the body lines get no transfer encoding.
    if (AMsg.NoEncode()) {
        WriteHeaderLines(AMsg.Headers().Lines());
        // SendMsgBody writes this separating line for other messages; it is not called in this
        // branch.
        MessageIOHandler().WriteLn();
        if (!AHeadersOnly)
            WriteTextLines(AMsg.Body());
    } else {
        SendMsgHeader(AMsg);
        if (!AHeadersOnly)
            SendMsgBody(AMsg);
    }
    buffer.Close();
}

void TCvMessageClient::SendMsgHeader(TCvMessage& AMsg)
{
    AMsg.GenerateHeader();
    WriteHeaderLines(AMsg.LastGeneratedHeaders().Lines());
}

void TCvMessageClient::SendMsgBody(TCvMessage& AMsg)
{
    TCvIOHandler& io = MessageIOHandler();
    QChar headerEncoding;
    QString charSet;
    // Fills both locals. They are only passed down to SendPartHeader, which uses them to encode a
    // file name in the "name" parameter.
    AMsg.InitializeISO(headerEncoding, charSet);

    const QString transfer = AMsg.ContentTransferEncoding();
    const bool base64 = Is(transfer, u"base64");
    // Base64 or quoted-printable set on the message itself is tested before Encoding: the whole
    // body is then encoded as one block, with no boundaries or part headers.
    if (!AMsg.IsMsgSinglePartMime() && (base64 || Is(transfer, u"quoted-printable"))) {
        io.WriteLn();
        const auto encoding = CharsetToByteEncoding(AMsg.CharSet());
        TCvMessageEncoderMIME mime;
        TCvMessageEncoderQuotedPrintable quotedPrintable;
        // The cast gives both arms of the conditional the base class type; two sibling classes
        // have no common type of their own.
        SendEncodedLines(AMsg.Body(),
                         base64 ? static_cast<TCvMessageEncoder&>(mime) : quotedPrintable,
                         *encoding);
        return;
    }
    if (AMsg.Encoding() == mePlainText) {
        // Parts would be lost without a trace in a plain message.
        if (AMsg.MessageParts().Count() > 0)
            throw ECvPartsNeedMIME(
                QStringLiteral("A plain-text message cannot carry parts; use MIME encoding."));
        io.WriteLn();
        // The body lines end in line breaks of their own: one more would add an empty line.
        WriteTextLines(AMsg.Body(), CharsetToByteEncoding(AMsg.CharSet()).get());
        return;
    }
    SendMimeBody(AMsg, headerEncoding, charSet);
}

bool TCvMessageClient::SendPreamble(TCvMessage& AMsg)
{
    TCvIOHandler& io = MessageIOHandler();
    TCvMessageParts& parts = AMsg.MessageParts();
    bool converted = false;
    io.WriteLn();
    // Looks for the text part that an earlier write of this message made from its body; such a
    // part is added at the end, so only the last one is checked. Without this, that part would
    // count as an existing text part and the body would not be converted again.
    auto* madeBefore =
        parts.Count() > 0 ? dynamic_cast<TCvText*>(&parts.Items(parts.Count() - 1)) : nullptr;
    if (madeBefore && !madeBefore->MadeFromBody())
        madeBefore = nullptr;
    if (AMsg.IsBodyEmpty()) {
        if (parts.Count() > 0)
            io.WriteLn(Preamble);
    } else if (madeBefore) {
        // Written once more (after its size was measured): the same text as the first time.
        madeBefore->SetBody(AMsg.Body());
        converted = true;
        // The conversion needs at least one part and no text part yet. The body then becomes a
        // quoted-printable text part, and the fixed preamble takes its old place.
        io.WriteLn(Preamble);
    } else if (AMsg.ConvertPreamble() && parts.TextPartCount() == 0 && parts.Count() > 0) {
        TCvText& text = parts.AddPart<TCvText>(AMsg.Body());
        text.SetCharSet(AMsg.CharSet());
        text.SetContentType(QStringLiteral("text/plain"));
        text.SetContentTransfer(QStringLiteral("quoted-printable"));
        text.SetMadeFromBody(true);
        converted = true;
        io.WriteLn(Preamble);
    } else {
        // Here the body itself stands before the first boundary, a place whose text MIME readers
        // normally do not show.
        WriteTextLines(AMsg.Body(), CharsetToByteEncoding(AMsg.CharSet()).get());
    }
    io.WriteLn();
    return converted;
}

void TCvMessageClient::SendBoundaryFor(TCvMessage& AMsg, const TCvMessagePart& APart,
                                       QString& VBoundary)
{
    TCvIOHandler& io = MessageIOHandler();
    TCvMIMEBoundary& stack = AMsg.MIMEBoundary();
    // Each level on the stack carries the index of the multipart part that opened it, or -1 for
    // the outermost. If part 0 is multipart, parts 1 and 2 have parent 0 and part 3 has parent -1,
    // then the inner boundary is closed just before part 3. The parent must still be on the stack,
    // so the children of a multipart have to come before later parts of an outer level.
    while (APart.ParentPart() != stack.ParentPart()) {
        io.WriteLn(QStringLiteral("--") + VBoundary + QStringLiteral("--"));
        io.WriteLn();
        stack.Pop();
        // VBoundary belongs to the caller, which goes on with the outer boundary for the parts
        // that follow.
        VBoundary = stack.Boundary();
    }
    io.WriteLn(QStringLiteral("--") + VBoundary);
}

void TCvMessageClient::SendPart(TCvMessagePart& APart, QChar AHeaderEncoding,
                                const QString& ACharSet)
{
    // A part of neither type gets no header or content, just the blank line below.
    if (auto* text = dynamic_cast<TCvText*>(&APart))
        SendTextPart(*text, AHeaderEncoding, ACharSet);
    else if (auto* attachment = dynamic_cast<TCvAttachment*>(&APart))
        SendAttachment(*attachment, AHeaderEncoding, ACharSet);
    MessageIOHandler().WriteLn();
}

void TCvMessageClient::SendMimeBody(TCvMessage& AMsg, QChar AHeaderEncoding,
                                    const QString& ACharSet)
{
    TCvIOHandler& io = MessageIOHandler();
    TCvMessageParts& parts = AMsg.MessageParts();
    TCvMIMEBoundary& stack = AMsg.MIMEBoundary();
    const bool singlePart = AMsg.IsMsgSinglePartMime();
    bool converted = false;
    QString boundary;
    // A single-part message gets no preamble and no blank line here: the part's header lines
    // directly continue the message's header, and the blank line at their end closes both.
    if (!singlePart) {
        converted = SendPreamble(AMsg);
        boundary = stack.Boundary();
        // A boundary already on the stack is kept and used. A new one is pushed with parent -1,
        // the level of parts that lie in no multipart part.
        if (boundary.isEmpty()) {
            boundary = TCvMIMEBoundaryStrings::GenerateBoundary();
            stack.Push(boundary, -1);
        }
    }

    const int count = parts.Count();
    int last = count - 1;
    if (converted) {
        // The converted body goes first although it is the last part.
        io.WriteLn(QStringLiteral("--") + boundary);
        SendPart(parts.Items(count - 1), AHeaderEncoding, ACharSet);
        // With two attachments and a converted body, count is 3: part 2 has just been written, and
        // the loop goes on with parts 0 and 1.
        last = count - 2;
    }
    for (int i = 0; i <= last; ++i) {
        TCvMessagePart& part = parts.Items(i);
        // A multipart part only opens a level and has no content of its own. Its opening line must
        // use the enclosing boundary, so that line is written before a new boundary replaces the
        // variable; pushing index i lets its children match it in SendBoundaryFor.
        if (IsMediaType(part.ContentType(), QStringLiteral("multipart"))) {
            io.WriteLn(QStringLiteral("--") + boundary);
            boundary = TCvMIMEBoundaryStrings::GenerateBoundary();
            stack.Push(boundary, i);
            WriteHeaderLine(QStringLiteral("Content-Type: ") + part.ContentType() + u';');
            WriteHeaderLine(QStringLiteral("\tboundary=\"") + boundary + u'"');
            io.WriteLn();
            continue;
        }
        if (!singlePart)
            SendBoundaryFor(AMsg, part, boundary);
        SendPart(part, AHeaderEncoding, ACharSet);
    }
    if (count > 0)
        for (int n = stack.Count(); n > 0; --n) {
            if (!singlePart) {
                io.WriteLn(QStringLiteral("--") + stack.Boundary() + QStringLiteral("--"));
                io.WriteLn();
            }
            stack.Pop();
        }
}

// --- parts --------------------------------------------------------------------------------

void TCvMessageClient::SendPartHeader(TCvMessagePart& APart, QChar AHeaderEncoding,
                                      const QString& ACharSet, bool AWriteEmptyTransfer)
{
    const QString fileName = CvExtractFileName(APart.FileName());
    QString contentType = QStringLiteral("Content-Type: ") + APart.ContentType();
    if (!APart.CharSet().isEmpty())
        contentType += QStringLiteral("; charset=") + QuotedString(APart.CharSet());
    QString disposition = QStringLiteral("Content-Disposition: ") + APart.ContentDisposition();
    QStringList lines;
    // The content type line takes a ";" only when a "name" line follows; the tab starting that
    // line makes it a continuation of the same header field.
    if (fileName.isEmpty()) {
        lines << contentType;
    } else {
        // Older readers know only "name", and read encoded-words there.
        lines << contentType + u';'
              << QStringLiteral("\tname=") +
                     QuotedString(EncodeHeaderText(fileName, {}, AHeaderEncoding, ACharSet,
                                                   NameParameterColumn));
    }
    // Attachments always show this line, while a text part leaves it out when its transfer
    // encoding was cleared.
    if (AWriteEmptyTransfer || !APart.ContentTransfer().isEmpty())
        lines << QStringLiteral("Content-Transfer-Encoding: ") + APart.ContentTransfer();
    if (fileName.isEmpty()) {
        lines << disposition;
    } else {
        lines << disposition + u';';
        lines += FileNameLines(fileName);
    }
    if (!APart.ContentID().isEmpty())
        lines << QStringLiteral("Content-ID: ") + APart.ContentID();
    if (!APart.ContentDescription().isEmpty())
        lines << QStringLiteral("Content-Description: ") + APart.ContentDescription();
    lines += APart.ExtraHeaders().Lines();
    // The empty string becomes the blank line that ends the part's header, so the content must be
    // written straight after this call.
    lines << QString();
    WriteHeaderLines(lines);
}

void TCvMessageClient::SendTextPart(TCvText& APart, QChar AHeaderEncoding, const QString& ACharSet)
{
    if (APart.ContentType().isEmpty())
        APart.SetContentType(QStringLiteral("text/plain"));
    const QString transfer = APart.ContentTransfer();
    // MIME allows a multipart type only the encodings that leave data unchanged. Another one, such
    // as "base64", is cleared: its header line is then left out and the body goes out as plain
    // text lines.
    if (IsMediaType(APart.ContentType(), QStringLiteral("multipart"))) {
        if (!transfer.isEmpty() && !Is(transfer, u"7bit") && !Is(transfer, u"8bit") &&
            !Is(transfer, u"binary"))
            APart.SetContentTransfer(QString());
    } else if (transfer.isEmpty()) {
        APart.SetContentTransfer(QStringLiteral("quoted-printable"));
    } else if (!Is(transfer, u"quoted-printable") && !Is(transfer, u"base64") &&
               APart.IsBodyEncodingRequired()) {
        APart.SetContentTransfer(QStringLiteral("8bit"));
    }
    if (APart.ContentDisposition().isEmpty())
        APart.SetContentDisposition(QStringLiteral("inline"));
    SendPartHeader(APart, AHeaderEncoding, ACharSet, false);

    const auto encoding = CharsetToByteEncoding(APart.CharSet());
    // Read again, because the steps above may have changed the value that the header has just
    // announced.
    const QString finalTransfer = APart.ContentTransfer();
    if (Is(finalTransfer, u"quoted-printable")) {
        TCvMessageEncoderQuotedPrintable encoder;
        SendEncodedLines(APart.Body(), encoder, *encoding);
    } else if (Is(finalTransfer, u"base64")) {
        TCvMessageEncoderMIME encoder;
        SendEncodedLines(APart.Body(), encoder, *encoding);
    } else {
        WriteTextLines(APart.Body(), encoding.get());
    }
}

void TCvMessageClient::SendAttachment(TCvAttachment& APart, QChar AHeaderEncoding,
                                      const QString& ACharSet)
{
    // The transfer encoding is settled first because the default type depends on it: with neither
    // set, the part becomes base64 with a detected type, while one marked "8bit" becomes
    // "text/plain" and is sent as text lines.
    if (APart.ContentTransfer().isEmpty())
        APart.SetContentTransfer(QStringLiteral("base64"));
    if (APart.ContentDisposition().isEmpty())
        APart.SetContentDisposition(QStringLiteral("attachment"));
    const QString transfer = APart.ContentTransfer();
    if (APart.ContentType().isEmpty())
        APart.SetContentType(Is(transfer, u"base64") ? APart.DetectContentType()
                                                     : QStringLiteral("text/plain"));
    SendPartHeader(APart, AHeaderEncoding, ACharSet, true);

    if (Is(transfer, u"base64")) {
        TCvMessageEncoderMIME encoder;
        SendAttachmentData(APart, encoder);
    } else if (Is(transfer, u"quoted-printable")) {
        TCvMessageEncoderQuotedPrintable encoder;
        SendAttachmentData(APart, encoder);
    } else {
        SendRawAttachment(APart);
    }
}

void TCvMessageClient::SendAttachmentData(TCvAttachment& APart, TCvMessageEncoder& AEncoder)
{
    TCvIOHandlerStream output(MessageIOHandler());
    AEncoder.SetFileName(APart.FileName());
    // Set up before the stream is opened, so CloseLoadStream runs on every way out, even when
    // OpenLoadStream itself throws.
    const TCvScopeExit closeSource([&APart] { APart.CloseLoadStream(); });
    QIODevice& source = APart.OpenLoadStream();
    try {
        AEncoder.Encode(source, output);
    } catch (...) {
        // A failing connection surfaces as a failed device write; report the handler's error.
        output.RethrowHandlerError();
        // Reached when the handler has no error to report, as when the attachment could not be
        // read; the first exception then goes on unchanged.
        throw;
    }
    output.Finish();
}

void TCvMessageClient::SendRawAttachment(TCvAttachment& APart)
{
    const auto encoding = CharsetToByteEncoding(APart.CharSet());
    const TCvScopeExit closeSource([&APart] { APart.CloseLoadStream(); });
    QIODevice& source = APart.OpenLoadStream();
    QByteArray pending;
    char chunk[16384];
    for (;;) {
        const qint64 n = source.read(chunk, sizeof chunk);
        if (n < 0) {
            CvRethrowBoundedFailure(source);
            throw ECvEncoderStreamError(
                QStringLiteral("Error reading attachment data: %1").arg(source.errorString()));
        }
        const bool atEnd = n == 0;
        pending.append(chunk, n);
        // A CR at the end of a chunk may be the first half of CR LF: keep it for the next one.
        qsizetype complete = pending.size();
        if (!atEnd && pending.endsWith('\r'))
            --complete;
        const qsizetype lastBreak = std::max(pending.lastIndexOf('\n', complete - 1),
                                             pending.lastIndexOf('\r', complete - 1));
        const qsizetype take = atEnd ? pending.size() : lastBreak + 1;
        if (take > 0) {
            WriteTextLines(CvSplitLines(encoding->GetString(pending.left(take))), encoding.get());
            pending.remove(0, take);
        }
        if (atEnd)
            break;
    }
}

void TCvMessageClient::SendEncodedLines(const QStringList& ALines, TCvMessageEncoder& AEncoder,
                                        const TCvByteEncoding& AEncoding)
{
    QString text;
    // The line breaks become part of the encoded data: "ab" and "c" are encoded as "ab\r\nc\r\n".
    // The whole body is held in memory here, unlike attachment content, which is streamed.
    for (const QString& line : ALines)
        text += line + QStringLiteral("\r\n");
    QByteArray bytes = AEncoding.GetBytes(text);
    // QBuffer works on this array without owning it, so the array must outlive the encoding.
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QStringList encoded;
    AEncoder.Encode(source, encoded);
    WriteTextLines(encoded);
}

// --- writing into memory ------------------------------------------------------------------

struct TCvMessageTextWriter::TImpl {
    TCvIOHandlerMemory Handler;
};

TCvMessageTextWriter::TCvMessageTextWriter(bool ADotStuffing)
    : FImpl(std::make_unique<TImpl>()), FDotStuffing(ADotStuffing)
{
}

// Defined here because unique_ptr needs the complete TImpl to delete it, and the header only
// declares that type.
TCvMessageTextWriter::~TCvMessageTextWriter() = default;

QByteArray TCvMessageTextWriter::Compose(TCvMessage& AMsg)
{
    // A Compose that ended in an exception may have left partial text in the handler; it is
    // dropped so that it does not precede this message.
    FImpl->Handler.TakeOutput();
    SendMsg(AMsg);
    return FImpl->Handler.TakeOutput();
}

TCvIOHandler& TCvMessageTextWriter::MessageIOHandler()
{
    return FImpl->Handler;
}

QByteArray CvComposeMessage(TCvMessage& AMsg, bool ADotStuffing)
{
    return TCvMessageTextWriter(ADotStuffing).Compose(AMsg);
}
