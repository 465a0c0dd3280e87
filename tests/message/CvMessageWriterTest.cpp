// The message writer, line by line: the mailer's four shapes, parts, dot-stuffing, the byte
// rules of header and body lines, and what happens when writing fails.

#include "MessageTestSupport.h"

#include "coders/CvCoderHeader.h"
#include "message/CvMessageClient.h"
#include "message/CvText.h"
#include "platform/CvIOHandlerMemory.h"

#include <gtest/gtest.h>

namespace {

using namespace testsupport;
using Lines = QList<QByteArray>;

// Characters above 255 would turn into "?", which does not matter for the plain header values it
// is used on.
QByteArray Latin1(const QString& AText)
{
    return AText.toLatin1();
}

// Base64 lines of 57 bytes each, computed independently of the writer's encoder.
Lines Base64Lines(const QByteArray& AData)
{
    // 57 bytes make a line of 76 characters (57 / 3 * 4). The last slice may be shorter: 60 bytes
    // give one full line and one of 4 characters. Empty data gives no line at all.
    Lines lines;
    for (qsizetype i = 0; i < AData.size(); i += 57)
        lines += AData.mid(i, 57).toBase64();
    return lines;
}

// Bytes that no content sniffing takes for text (a NUL among them).
QByteArray Pattern(int ALength, char AFirst)
{
    // Every seventh byte, from index 3 on, is NUL; the others run through 50 values from AFirst.
    // With the starts used here they stay below 128, the highest being 'A' + 49 = 114.
    QByteArray data;
    for (int i = 0; i < ALength; ++i)
        data += i % 7 == 3 ? '\0' : char(AFirst + i % 50);
    return data;
}

// A writer over a memory handler whose output survives a failed write.
class TTestWriter : public TCvMessageClient {
public:
    // Only a reference is kept, so the handler has to outlive the writer; the tests declare it
    // first.
    explicit TTestWriter(TCvIOHandlerMemory& AHandler) : FHandler(AHandler) {}

protected:
    // Handing the writer the test's own handler lets a test read what was sent even after
    // SendMsg() has thrown, when CvComposeMessage() would return nothing.
    TCvIOHandler& MessageIOHandler() override { return FHandler; }

private:
    TCvIOHandlerMemory& FHandler;
};

// A connection that breaks after a number of bytes.
class TBreakingHandler : public TCvIOHandlerMemory {
public:
    explicit TBreakingHandler(qsizetype ALimit) : FLimit(ALimit) {}

protected:
    void WriteDirect(const char* AData, qsizetype ALength) override
    {
        // The check comes before the write, so a block that would pass the limit is dropped whole
        // and the output never grows beyond FLimit.
        if (Output().size() + ALength > FLimit)
            throw ECvConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
        TCvIOHandlerMemory::WriteDirect(AData, ALength);
    }

private:
    qsizetype FLimit;
};

// A test fills FMsg, composes it and compares the wire lines with a list built from
// MailerHeader(), Boundary() and AttachmentPart(). The first two read values that arise only while
// composing, so the expected lines must be built after Compose() or ComposeAsIs().
class CvMessageWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // 60 bytes give a full base64 line plus a short one, while the 57 of the second file fill
        // a line exactly and must not be followed by an empty one.
        FDataA = Pattern(60, '0');
        FDataB = Pattern(57, 'A');
        FFileA = WriteFile(FDir, "a.bin", FDataA);
        FFileB = WriteFile(FDir, "b.bin", FDataB);
    }

    // Fills the message like the mailer and composes it; keeps the text in FText.
    Lines Compose(const QStringList& ABody, const QStringList& AFiles)
    {
        FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", ABody, AFiles);
        return ComposeAsIs();
    }
    // For messages that the test has filled itself. It also records the text in FText and checks
    // the line ends before splitting, since the split lines no longer show them.
    Lines ComposeAsIs()
    {
        UseUtf8Headers(FMsg);
        FText = CvComposeMessage(FMsg);
        EXPECT_TRUE(OnlyCrLfLineEnds(FText));
        return WireLines(FText);
    }

    // Date and message id differ from run to run, so they are copied from the message just
    // composed; the rest, including the order of the lines, is fixed. A plain message has no
    // MIME-Version line, and a single attachment has that line but no multipart type.
    Lines MailerHeader(bool AMultipart, bool ASinglePart = false) const
    {
        Lines lines = {"From: a@example.com", "Subject: Hello", "To: b@example.com"};
        if (AMultipart)
            lines += "Content-Type: multipart/mixed; boundary=\"" + Boundary() + "\"";
        if (AMultipart || ASinglePart)
            lines += "MIME-Version: 1.0";
        lines += "Date: " + Latin1(FMsg.LastGeneratedHeaders().Values("Date"));
        lines += "Message-ID: " + Latin1(FMsg.MsgId());
        return lines;
    }
    // Boundaries are random, so the one in use is read back from the generated header.
    QByteArray Boundary() const
    {
        return Latin1(FMsg.LastGeneratedHeaders().Params("Content-Type", "boundary"));
    }
    // The empty entry separates the part's headers from its data, and it is there even when the
    // data is empty.
    static Lines AttachmentPart(const QByteArray& AName, const QByteArray& AData)
    {
        Lines lines = {"Content-Type: application/octet-stream;",
                       "\tname=\"" + AName + "\"",
                       "Content-Transfer-Encoding: base64",
                       "Content-Disposition: attachment;",
                       "\tfilename=\"" + AName + "\"",
                       ""};
        return lines + Base64Lines(AData);
    }

    QTemporaryDir FDir;
    QByteArray FDataA;
    QByteArray FDataB;
    QString FFileA;
    QString FFileB;
    TCvMessage FMsg;
    QByteArray FText;
};

// The body is sent with one byte per character: the accented letter becomes E9 and the euro sign,
// which has no such byte, a question mark. Lines that begin with a dot get a second one.
TEST_F(CvMessageWriter, MailerMessageWithoutAttachments)
{
    const Lines lines =
        Compose({"Line one", ".starts with a dot", U(u"caf\u00e9 \u20ac"), ".", ""}, {});
    // The body's own last line (empty here) ends the message: no empty line is added.
    const Lines expected =
        MailerHeader(false) + Lines{"", "Line one", "..starts with a dot", "caf\xe9 ?", "..", ""};
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(FText.contains("charset"));
}

TEST_F(CvMessageWriter, MailerMessageWithBodyAndTwoAttachments)
{
    const Lines lines = Compose({"Hello", ".dot", U(u"caf\u00e9")}, {FFileA, FFileB});
    const QByteArray b = Boundary();
    // Stops the test if no boundary was found, before an expectation is built on an empty one.
    ASSERT_EQ(b.size(), 34);
    // In quoted-printable the leading dot is written as "=2E", so no wire line starts with a dot
    // and nothing is doubled, unlike in the plain message.
    const Lines expected = MailerHeader(true) +
                           Lines{"",
                                 "This is a multi-part message in MIME format",
                                 "",
                                 "--" + b,
                                 "Content-Type: text/plain",
                                 "Content-Transfer-Encoding: quoted-printable",
                                 "Content-Disposition: inline",
                                 "",
                                 "Hello",
                                 "=2Edot",
                                 "caf=E9",
                                 "",
                                 "--" + b} +
                           AttachmentPart("a.bin", FDataA) + Lines{"", "--" + b} +
                           AttachmentPart("b.bin", FDataB) + Lines{"", "--" + b + "--", ""};
    EXPECT_EQ(lines, expected);
    // Each boundary pushed while writing has to be popped again, or the next message would start
    // inside an old container.
    EXPECT_EQ(FMsg.MIMEBoundary().Count(), 0);
    EXPECT_EQ(FMsg.MessageParts().Count(), 3); // the body stays as a text part at the end
}

// The attachment's headers directly follow those of the message, with no boundary lines and no
// introductory text.
TEST_F(CvMessageWriter, MailerMessageWithEmptyBodyAndOneAttachment)
{
    const Lines lines = Compose({}, {FFileA});
    EXPECT_EQ(lines, MailerHeader(false, true) + AttachmentPart("a.bin", FDataA) + Lines{""});
}

// The body of one blank counts as empty, so the container holds the two files and no text part.
TEST_F(CvMessageWriter, MailerMessageWithEmptyBodyAndTwoAttachments)
{
    const Lines lines = Compose({" "}, {FFileA, FFileB});
    const QByteArray b = Boundary();
    const Lines expected = MailerHeader(true) +
                           Lines{"", "This is a multi-part message in MIME format", "", "--" + b} +
                           AttachmentPart("a.bin", FDataA) + Lines{"", "--" + b} +
                           AttachmentPart("b.bin", FDataB) + Lines{"", "--" + b + "--", ""};
    EXPECT_EQ(lines, expected);
}

// The file name in the RFC 2231 sections from line AFirst on, decoded; checks the numbering and
// that no section begins inside a character.
QString ExtendedFileName(const Lines& ALines, qsizetype AFirst)
{
    // The sections are joined while still percent-encoded and decoded once at the end, so the
    // result does not depend on where the name was cut.
    QByteArray encoded;
    for (qsizetype i = AFirst; i < ALines.size() && ALines[i].startsWith("\tfilename*"); ++i) {
        // Sections are numbered from 0 without gaps: two lines after the first, the line must
        // begin with "filename*2*=".
        const QByteArray prefix = QStringLiteral("\tfilename*%1*=").arg(i - AFirst).toLatin1();
        EXPECT_TRUE(ALines[i].startsWith(i == AFirst ? "\tfilename*" : prefix)) << i - AFirst;
        QByteArray value = ALines[i].mid(ALines[i].indexOf('=') + 1);
        // The semicolon ends every section but the last and is not part of the name.
        if (value.endsWith(';'))
            value.chop(1);
        // Only the first section carries the charset and an empty language, as in "UTF-8''"; the
        // name starts after the two quotes.
        if (i == AFirst)
            value = value.mid(value.indexOf("''") + 2);
        // Three characters are enough for one percent-encoded byte. Continuation bytes of UTF-8
        // have the top bits 10: 0xD0 & 0xC0 is 0xC0 and may begin a section, while 0x9E & 0xC0 is
        // 0x80 and may not.
        const QByteArray first = QByteArray::fromPercentEncoding(value.left(3));
        EXPECT_FALSE((uchar(first[0]) & 0xC0) == 0x80) << "a section begins a character";
        encoded += value;
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
}

// RFC 2231, 3 and 4: a name that is not plain ASCII, or too long for its line, goes into
// "filename*" in UTF-8, in numbered sections when long; "name" keeps RFC 2047 words for readers
// that know nothing else.
TEST_F(CvMessageWriter, FileNamesThatAreNotPlainAsciiOrTooLongUseTheExtendedForm)
{
    // All ASCII, but with 74 characters the quoted form would need a line of 86 (tab, filename=,
    // two quotes), over the limit of 78 checked below.
    const QString longAscii = QString(70, u'x') + ".txt";
    // Each Cyrillic letter takes two bytes and so six characters when percent-encoded; the 40
    // letters alone need 240 and must spread over several lines.
    const QString longUtf8 = U(u"\u041e\u0442\u0447\u0451\u0442 ").repeated(8) + "pdf";
    const QString path = WriteFile(FDir, U(u"Gr\u00fc\u00dfe.txt"), "x");
    const QString quoted = WriteFile(FDir, "say \"hi\".txt", "y");
    const Lines lines = Compose(
        {}, {path, quoted, WriteFile(FDir, longAscii, "z"), WriteFile(FDir, longUtf8, "w")});
    EXPECT_TRUE(lines.contains("\tname=\"=?UTF-8?B?R3LDvMOfZS50eHQ=?=\""));
    EXPECT_TRUE(lines.contains("\tfilename*=UTF-8''Gr%C3%BC%C3%9Fe.txt"));
    // A quote in a file name cannot end the quoted parameter.
    EXPECT_TRUE(lines.contains("\tfilename=\"say \\\"hi\\\".txt\""));
    for (const QByteArray& line : lines) {
        if (line.startsWith("\tfilename")) {
            EXPECT_LE(line.size(), 78) << line.toStdString();
        }
    }
    QStringList sectioned;
    // Only names cut into sections have a "*0*" line, so the short accented name, which fits on
    // one, is not collected.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith("\tfilename*0*="))
            sectioned += ExtendedFileName(lines, i);
    EXPECT_EQ(sectioned, QStringList({longAscii, longUtf8}));
}

// An empty file still gets its full set of part headers.
TEST_F(CvMessageWriter, EmptyAttachmentHasNoDataLines)
{
    const QString empty = WriteFile(FDir, "empty.dat", "");
    const Lines lines = Compose({}, {empty});
    EXPECT_EQ(lines, MailerHeader(false, true) + AttachmentPart("empty.dat", "") + Lines{""});
}

TEST_F(CvMessageWriter, TextPartsInTheirCharsetAndTransferEncoding)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {});
    auto& utf8 = FMsg.MessageParts().AddPart<TCvText>(QStringList{U(u"caf\u00e9 \u20ac"), ".x"});
    utf8.SetCharSet("utf-8");
    auto& raw = FMsg.MessageParts().AddPart<TCvText>(QStringList{U(u"caf\u00e9"), ".x"});
    raw.SetCharSet("utf-8");
    // The text does not fit into seven bits, so the header announces 8bit instead of what was
    // asked for. The line ".x" is then dot-stuffed, whereas the quoted-printable part above writes
    // it as "=2Ex".
    raw.SetContentTransfer("7bit");
    const Lines lines = ComposeAsIs();
    const QByteArray b = Boundary();
    const Lines expected = Lines{"",
                                 "This is a multi-part message in MIME format",
                                 "",
                                 "--" + b,
                                 "Content-Type: text/plain; charset=\"utf-8\"",
                                 "Content-Transfer-Encoding: quoted-printable",
                                 "Content-Disposition: inline",
                                 "",
                                 "caf=C3=A9 =E2=82=AC",
                                 "=2Ex",
                                 "",
                                 "--" + b,
                                 "Content-Type: text/plain; charset=\"utf-8\"",
                                 "Content-Transfer-Encoding: 8bit",
                                 "Content-Disposition: inline",
                                 "",
                                 "caf\xc3\xa9",
                                 "..x",
                                 "",
                                 "--" + b + "--",
                                 ""};
    // Skips the MIME-Version, Date and Message-ID lines, so the comparison starts at the empty
    // line after the header.
    EXPECT_EQ(lines.mid(lines.indexOf("MIME-Version: 1.0") + 3), expected);
}

// Each character outside ASCII becomes one question mark in this header, even though ComposeAsIs()
// has turned on UTF-8 headers.
TEST_F(CvMessageWriter, HeaderLinesUseTheAsciiRule)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"x"});
    FMsg.Sender().SetText(U(u"J\u00f6rg <j@example.com>"));
    const Lines lines = ComposeAsIs();
    EXPECT_TRUE(lines.contains("Sender: \"J?rg\" <j@example.com>"));
}

TEST_F(CvMessageWriter, LineBreaksInsideValuesCannotForgeLines)
{
    // The sender and subject texts hold line breaks followed by a header name; no wire line may
    // start with that name. The body entries hold CRLF, a bare CR and a bare LF.
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com\r\nBcc: x@example.com",
                      "Hi\r\nBcc: evil@example.com", {"a\r\n.\r\nMAIL FROM:<x>", "b\rc\nd"});
    const Lines lines = ComposeAsIs();
    for (const QByteArray& line : lines)
        EXPECT_FALSE(line.startsWith("Bcc")) << line.toStdString();
    // All three kinds of break split a body entry into separate lines. The inner "." becomes a
    // line of its own and must be doubled, since a lone dot ends the data in SMTP.
    EXPECT_EQ(lines.mid(lines.indexOf("") + 1), Lines({"a", "..", "MAIL FROM:<x>", "b", "c", "d"}));
}

// Without encoding only the header lines given by the caller are sent, with no date or message id
// added, yet the body is still dot-stuffed.
TEST_F(CvMessageWriter, RawMessageWithoutEncoding)
{
    FMsg.SetNoEncode(true);
    FMsg.AddHeader("X-Raw: yes");
    FMsg.SetBody({".a", "b"});
    EXPECT_EQ(WireLines(CvComposeMessage(FMsg)), Lines({"X-Raw: yes", "", "..a", "b"}));
}

TEST_F(CvMessageWriter, WithoutDotStuffingForAMailProgram)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {".a", "."});
    UseUtf8Headers(FMsg);
    // With false as second argument the dots stay single, for a reader that does not undo the
    // stuffing.
    const Lines lines = WireLines(CvComposeMessage(FMsg, false));
    EXPECT_EQ(lines.mid(lines.indexOf("") + 1), Lines({".a", "."}));
}

TEST_F(CvMessageWriter, EncodedSingleBody)
{
    FMsg.SetBody({"hi"});
    FMsg.SetContentTransferEncoding("base64");
    const Lines lines = ComposeAsIs();
    const QByteArray date = "Date: " + Latin1(FMsg.LastGeneratedHeaders().Values("Date"));
    const QByteArray id = "Message-ID: " + Latin1(FMsg.MsgId());
    // The line end belongs to the encoded data: "hi" plus CRLF is 4 bytes, which makes 8 base64
    // characters with padding.
    EXPECT_EQ(lines, Lines({"Content-Transfer-Encoding: base64", date, id, "", "aGkNCg=="}));
}

// Plain text has no form for parts, so composing throws instead of dropping the attachment.
TEST_F(CvMessageWriter, PlainMessagesCannotCarryParts)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"x"}, {FFileA});
    FMsg.SetEncoding(mePlainText);
    EXPECT_THROW(CvComposeMessage(FMsg), ECvPartsNeedMIME);
}

// The media type is looked up in the file's content, so a file that is gone ends the write
// before its part begins.
TEST_F(CvMessageWriter, MissingFileEndsTheWriteBeforeItsPart)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"x"},
                      {FFileA, FDir.filePath("gone.bin")});
    UseUtf8Headers(FMsg);
    TCvIOHandlerMemory handler;
    TTestWriter writer(handler);
    EXPECT_THROW(writer.SendMsg(FMsg), ECvFileOpenError);
    const Lines lines = WireLines(handler.Output());
    // The first file is complete and the boundary for the second is out when the lookup fails, so
    // the output ends with that boundary line and no closing one.
    EXPECT_EQ(lines.last(), "--" + Boundary());
    // Write buffering has to end on the error path too, or the handler would keep collecting later
    // writes.
    EXPECT_FALSE(handler.WriteBufferingActive());
}

TEST_F(CvMessageWriter, ABrokenConnectionSurfacesAsItsOwnError)
{
    // In base64 the 200000 bytes grow to 266668 characters, so the limit of 50000 is reached in
    // the middle of the attachment.
    const QString big = WriteFile(FDir, "big.bin", Pattern(200000, '!'));
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"x"}, {big});
    UseUtf8Headers(FMsg);
    TBreakingHandler handler(50000);
    TTestWriter writer(handler);
    // The handler's exception must pass through the writer with its type unchanged, so that a
    // caller can tell a lost connection from a message error.
    EXPECT_THROW(writer.SendMsg(FMsg), ECvConnClosedGracefully);
    EXPECT_FALSE(handler.WriteBufferingActive());
}

TEST_F(CvMessageWriter, HeadersOnly)
{
    FillLikeTheMailer(FMsg, "b@example.com", "a@example.com", "Hello", {"body"});
    UseUtf8Headers(FMsg);
    TCvIOHandlerMemory handler;
    TTestWriter writer(handler);
    // With true as second argument writing stops after the header lines; even the empty line that
    // would start the body is left out.
    writer.SendMsg(FMsg, true);
    EXPECT_EQ(WireLines(handler.Output()), MailerHeader(false));
}

} // namespace
