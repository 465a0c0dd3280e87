// Messages we write, read back by an independent parser: Python's email package (policy.default)
// after the dot-stuffing is undone (tests/message/parse_messages.py). Subjects, display names,
// file names, decoded attachment bytes and decoded text must equal what went in.

#include "MessageTestSupport.h"

#include "message/CvMessageClient.h"
#include "message/CvText.h"
#include "platform/CvByteEncoding.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <map>
#include <random>

namespace {

using namespace testsupport;

// What Python should report for one part. Containers fill in just the type, because CheckPart()
// stops after comparing it for multipart types.
struct ExpectedPart {
    QString Type;
    QString FileName; // null: the part has none
    // The payload after the transfer encoding is undone, compared by size and SHA-256.
    QByteArray Bytes;
    QString Text; // null: not compared
};

// An address without a display name has an empty Name here, not a null one with a meaning of its
// own.
struct ExpectedAddress {
    QString Name;
    QString Address;
};

// Built next to the message it describes, moved into FExpected by Write() and read again by
// Check().
struct ExpectedMessage {
    QString Subject;
    QList<ExpectedAddress> From;
    QList<ExpectedAddress> To;
    QList<ExpectedPart> Parts; // in the order Python walks them, multipart containers included
};

// The seed makes the data repeatable from run to run with the same standard library. The
// distribution works on int because the standard does not allow character types for it; the values
// 0 to 255 are then narrowed to char. A length of 0 gives an empty array.
QByteArray RandomBytes(int ALength, unsigned ASeed)
{
    std::mt19937 generator(ASeed);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray data(ALength, Qt::Uninitialized);
    for (char& b : data)
        b = char(byte(generator));
    return data;
}

// Python hands back text with "\n" line ends, the last line included, so {"a", "b"} becomes
// "a\nb\n".
QString Joined(const QStringList& ALines)
{
    return ALines.join(u'\n') + u'\n';
}

ExpectedPart Container(const char* AType)
{
    return {QString::fromLatin1(AType), {}, {}, {}};
}

// The messages are composed once for the whole suite, one parser run reads them together, and each
// test then compares a single message. Directory, expectations and parsed result are static so
// that the tests, each with its own fixture object, can share them. A new message needs an Add
// function called before RunParser() and a test that calls Check() with the same file name.
class CvMessagePython : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FDir = std::make_unique<QTemporaryDir>();
        // A fatal assertion returns only from the function it stands in. Here that skips the whole
        // setup; inside one of the Add functions it would skip the rest of that function, and the
        // next one would still run.
        ASSERT_TRUE(FDir->isValid());
        AddFullMessage();
        AddPlainMessage();
        AddConvertedBodyMessage();
        AddNestedMessage();
        AddSinglePartMessage();
        // This has to come last, since messages written after the parser run would be absent from
        // FParsed.
        RunParser();
    }
    static void TearDownTestSuite()
    {
        // Destroying the QTemporaryDir removes the directory with the messages, the attachment
        // sources and the JSON result.
        FDir.reset();
        FExpected.clear();
    }

    // Composing reads the attachment files, so they must still exist at this point. The
    // expectation is stored last: if the message cannot be written there is no entry for it, and
    // Check() fails at the lookup.
    static void Write(const QString& AName, TCvMessage& AMsg, ExpectedMessage AExpected)
    {
        UseUtf8Headers(AMsg);
        const QByteArray text = CvComposeMessage(AMsg);
        EXPECT_TRUE(OnlyCrLfLineEnds(text)) << AName.toStdString();
        ASSERT_FALSE(WriteFile(*FDir, AName, text).isEmpty());
        FExpected[AName] = std::move(AExpected);
    }

    // The source file goes into the suite's directory and so outlives the local message that
    // attaches it by path.
    static QString File(const QString& AName, const QByteArray& AData)
    {
        return WriteFile(*FDir, AName, AData);
    }

    static void AddFullMessage();
    static void AddPlainMessage();
    static void AddConvertedBodyMessage();
    static void AddNestedMessage();
    static void AddSinglePartMessage();

    static void RunParser()
    {
        const QString script =
            QStringLiteral(CORVELLE_SOURCE_DIR "/tests/message/parse_messages.py");
        const QString result = FDir->filePath("result.json");
        // This form of arg() fills the four places in one pass, so a percent sign in a path is not
        // taken for a placeholder. The single quotes keep a path with blanks together as one shell
        // word.
        const QString command =
            QStringLiteral("%1 '%2' '%3' '%4'").arg(CORVELLE_PYTHON, script, FDir->path(), result);
        // A script that fails must stop the setup here, before a missing or partial result is
        // read.
        ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0);
        QFile file(result);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        FParsed = QJsonDocument::fromJson(file.readAll()).object();
    }

    // The name is the key on both sides: FExpected.at() throws for a message that was never
    // written, and an empty object means that the parser did not report it.
    static void Check(const QString& AName)
    {
        SCOPED_TRACE(AName.toStdString());
        const ExpectedMessage& expected = FExpected.at(AName);
        const QJsonObject parsed = FParsed.value(AName).toObject();
        ASSERT_FALSE(parsed.isEmpty());
        EXPECT_EQ(parsed.value("subject").toString(), expected.Subject);
        CheckAddresses(parsed.value("from").toArray(), expected.From);
        CheckAddresses(parsed.value("to").toArray(), expected.To);
        const QJsonArray parts = parsed.value("parts").toArray();
        // The counts have to agree before the loop, which uses one index for both lists.
        ASSERT_EQ(parts.size(), expected.Parts.size());
        for (qsizetype i = 0; i < parts.size(); ++i)
            CheckPart(parts[i].toObject(), expected.Parts[i]);
        // Python's parser notes malformed input as defects and carries on, so matching values
        // alone do not prove that the message is well formed.
        EXPECT_TRUE(parsed.value("defects").toArray().isEmpty())
            << QJsonDocument(parsed.value("defects").toArray()).toJson().toStdString();
    }

    static void CheckAddresses(const QJsonArray& AParsed, const QList<ExpectedAddress>& AExpected)
    {
        // Being fatal, this check returns before the loop could index past the shorter list.
        ASSERT_EQ(AParsed.size(), AExpected.size());
        for (qsizetype i = 0; i < AParsed.size(); ++i) {
            EXPECT_EQ(AParsed[i].toObject().value("name").toString(), AExpected[i].Name);
            EXPECT_EQ(AParsed[i].toObject().value("address").toString(), AExpected[i].Address);
        }
    }

    static void CheckPart(const QJsonObject& AParsed, const ExpectedPart& AExpected)
    {
        SCOPED_TRACE(AExpected.Type.toStdString() + " " + AExpected.FileName.toStdString());
        EXPECT_EQ(AParsed.value("type").toString(), AExpected.Type);
        // A container has no payload of its own; its children follow as separate entries in the
        // list.
        if (AExpected.Type.startsWith("multipart/"))
            return;
        EXPECT_EQ(AParsed.value("filename").toString(), AExpected.FileName);
        // toString() turns a JSON null into an empty string, and an empty QString equals a null
        // one. Only this comparison tells a part without a file name from one whose name is empty.
        EXPECT_EQ(AParsed.value("filename").isNull(), AExpected.FileName.isNull());
        EXPECT_EQ(AParsed.value("size").toInt(), AExpected.Bytes.size());
        // Comparing digests keeps the JSON small even for the attachment of 3 MB; the size check
        // before it shows whether a mismatch is one of length or of content.
        EXPECT_EQ(
            AParsed.value("sha256").toString(),
            QString::fromLatin1(
                QCryptographicHash::hash(AExpected.Bytes, QCryptographicHash::Sha256).toHex()));
        if (!AExpected.Text.isNull()) {
            EXPECT_EQ(AParsed.value("text").toString(), AExpected.Text);
        }
    }

    // Held by pointer so that the directory is created in the suite's setup and removed in its
    // teardown, not at program start and exit.
    static std::unique_ptr<QTemporaryDir> FDir;
    static std::map<QString, ExpectedMessage> FExpected;
    static QJsonObject FParsed;
};

std::unique_ptr<QTemporaryDir> CvMessagePython::FDir;
std::map<QString, ExpectedMessage> CvMessagePython::FExpected;
QJsonObject CvMessagePython::FParsed;

// Lines that exercise dot-stuffing, folding of long lines, blanks at line ends and characters
// from 128 to 255 and above.
QStringList TrickyLines()
{
    return {".leading dot",
            ".",
            "..",
            QStringLiteral("long line ").repeated(100),
            "trailing blanks   ",
            "tab\tand a trailing tab\t",
            U(u"latin: \u00e9 \u00fc \u00df \u00ff \u00a0 \u0080"),
            U(u"above 255: \u20ac \u65e5\u672c \U0001F600"),
            "From the start",
            "a=b =?UTF-8?B?SGk=?=",
            ""};
}

void CvMessagePython::AddFullMessage()
{
    TCvMessage msg;
    auto& from = msg.FromList().Add();
    // Comma, brackets, colon and quotes all have a meaning in an address header, so unless the
    // name is quoted or encoded the parser would see other addresses.
    from.SetName(U(u"J\u00fcrgen M\u00fcller, Jr. (test) [x] <y>: \"q\""));
    from.SetAddress("jm@example.com");
    auto& to1 = msg.Recipients().Add();
    to1.SetName(U(u"\u00dcn\u00efc\u00f6d\u00e9; Name@Host \u65e5\u672c"));
    to1.SetAddress("u@example.com");
    auto& to2 = msg.Recipients().Add();
    // The comma would split the recipient list, and both quotes and backslash need escaping inside
    // a quoted name.
    to2.SetName("Doe, John \"JD\" \\ x");
    to2.SetAddress("jd@example.org");
    msg.Recipients().Add().SetAddress("plain@example.net");
    // Besides mixed scripts the subject holds plain text that looks like an RFC 2047 encoded word.
    // It must come back as typed, not decoded.
    const QString subject =
        U(u"Gr\u00fc\u00dfe, liebe Freunde \u2014 \u00fcn\u00efc\u00f6d\u00e9 "
          u"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8 \U0001F600 and some plain words, "
          u"\"quotes\" <angles> (parens) a=b =?UTF-8?B?SGk=?= end");
    msg.SetSubject(subject);

    auto& text = msg.MessageParts().AddPart<TCvText>(TrickyLines());
    // With utf-8 the characters above 255 survive, so this part can be compared as text too and
    // not just as bytes.
    text.SetCharSet("utf-8");
    // The names are read back from the list items, so the references from, to1 and to2 must still
    // be valid after the later Add() calls.
    ExpectedMessage expected{
        subject,
        {{from.Name(), from.Address()}},
        {{to1.Name(), to1.Address()}, {to2.Name(), to2.Address()}, {"", "plain@example.net"}},
        {Container("multipart/mixed"),
         {"text/plain",
          {},
          (TrickyLines().join("\r\n") + "\r\n").toUtf8(),
          Joined(TrickyLines())}}};

    // The media types are what the MIME-info database makes of name and content: one byte does
    // not look binary.
    const std::tuple<QString, int, const char*> files[] = {
        {"zero.bin", 0, "application/octet-stream"},
        {U(u"one \u00fcn\u00ef.bin"), 1, "text/plain"},
        {U(u"fifty-seven \U0001F600.dat"), 57, "application/octet-stream"},
        {"fifty-eight.dat", 58, "application/octet-stream"},
        {U(u"big \u00c4\u00d6\u00dc file with a very long name that needs several encoded "
           u"words \u65e5\u672c\u8a9e.bin"),
         3 * 1024 * 1024 + 7, "application/octet-stream"},
    };
    // Each file gets its own seed, so mixed-up attachments would show in the digests. The sizes
    // surround the base64 line of 57 bytes: 57 fills one line, 58 leaves a single byte for a
    // second, and the big file's 3145735 bytes make 55188 full lines and a rest of 19 bytes.
    unsigned seed = 1;
    for (const auto& [name, size, type] : files) {
        const QByteArray data = RandomBytes(size, seed++);
        msg.MessageParts().AddPart<TCvAttachmentFile>(File(name, data));
        expected.Parts += {QString::fromLatin1(type), name, data, {}};
    }
    // A text file sent raw: its lines are dot-stuffed like a body.
    const QByteArray rawText = "line1\r\n.dot\r\n.\r\nlast \xc3\xa9";
    auto& raw = msg.MessageParts().AddPart<TCvAttachmentFile>(File("raw.txt", rawText));
    // With this transfer encoding the file goes out as text lines instead of base64, so ".dot"
    // travels as "..dot" and must arrive with one dot again.
    raw.SetContentTransfer("8bit");
    raw.SetContentType("text/plain; charset=utf-8");
    // The file has no line end after its last line, but text is sent in whole lines, so the
    // received data is longer by one CRLF.
    expected.Parts +=
        {"text/plain", "raw.txt", rawText + "\r\n", U(u"line1\n.dot\n.\nlast \u00e9\n")};
    Write("full.eml", msg, std::move(expected));
}

void CvMessagePython::AddPlainMessage()
{
    TCvMessage msg;
    QStringList body = TrickyLines();
    // Without the empty last entry ten lines remain, and the expected bytes end with exactly one
    // CRLF.
    body.removeLast();
    FillLikeTheMailer(msg, "to@example.com", "from@example.com", "Plain", body);
    // The body names no charset and goes out with one byte per character. Characters above 255 are
    // lost on the way, so the expectation passes through the same encoding and no text is
    // compared.
    const QByteArray bytes = CvEightBitEncoding().GetBytes(body.join("\r\n") + "\r\n");
    Write("plain.eml", msg,
          {"Plain",
           {{"", "from@example.com"}},
           {{"", "to@example.com"}},
           {{"text/plain", {}, bytes, {}}}});
}

void CvMessagePython::AddConvertedBodyMessage()
{
    TCvMessage msg;
    const QByteArray a = RandomBytes(100, 10);
    const QByteArray b = RandomBytes(58, 11);
    // The recipient text holds two addresses, which must come back as two entries, the second
    // without a name.
    FillLikeTheMailer(msg, "Bob <bob@example.com>, carol@example.com", "from@example.com",
                      U(u"\u00dcber"), TrickyLines(), {File("a.dat", a), File("b.dat", b)});
    // The empty last line is kept this time, so the expected part ends with two CRLFs.
    const QByteArray body = CvEightBitEncoding().GetBytes(TrickyLines().join("\r\n") + "\r\n");
    Write("converted.eml", msg,
          {U(u"\u00dcber"),
           {{"", "from@example.com"}},
           {{"Bob", "bob@example.com"}, {"", "carol@example.com"}},
           {Container("multipart/mixed"),
            {"text/plain", {}, body, {}},
            {"application/octet-stream", "a.dat", a, {}},
            {"application/octet-stream", "b.dat", b, {}}}});
}

// Parts form a flat list in which a child names its parent by index. The alternative container is
// added first and is part 0, the two texts point to it, and the attachment has no parent, so it
// belongs to the outer multipart/mixed.
void CvMessagePython::AddNestedMessage()
{
    TCvMessage msg;
    FillLikeTheMailer(msg, "to@example.com", "from@example.com", "Nested", {});
    auto& alternative = msg.MessageParts().AddPart<TCvText>();
    alternative.SetContentType("multipart/alternative");
    auto& plain = msg.MessageParts().AddPart<TCvText>(QStringList{"plain"});
    plain.SetParentPart(0);
    plain.SetCharSet("utf-8");
    auto& html = msg.MessageParts().AddPart<TCvText>(QStringList{"<p>html</p>"});
    html.SetParentPart(0);
    html.SetContentType("text/html");
    html.SetCharSet("utf-8");
    const QByteArray data = RandomBytes(1000, 20);
    msg.MessageParts().AddPart<TCvAttachmentFile>(File("n.bin", data));
    // The outer container was never added as a part; it comes from writing the message, and
    // Python's walk lists each container before its children.
    Write("nested.eml", msg,
          {"Nested",
           {{"", "from@example.com"}},
           {{"", "to@example.com"}},
           {Container("multipart/mixed"),
            Container("multipart/alternative"),
            {"text/plain", {}, "plain\r\n", "plain\n"},
            {"text/html", {}, "<p>html</p>\r\n", "<p>html</p>\n"},
            {"application/octet-stream", "n.bin", data, {}}}});
}

// With an empty body and a single file there is no container: the attachment is the message
// itself. Its name, with quotes and accents, therefore has to survive in the message's own header.
void CvMessagePython::AddSinglePartMessage()
{
    TCvMessage msg;
    const QByteArray data = RandomBytes(5000, 30);
    const QString name = U(u"\u00e9t\u00e9 \"2024\".bin");
    FillLikeTheMailer(msg, "to@example.com", "from@example.com", "Single", {}, {File(name, data)});
    Write("single.eml", msg,
          {"Single",
           {{"", "from@example.com"}},
           {{"", "to@example.com"}},
           {{"application/octet-stream", name, data, {}}}});
}

TEST_F(CvMessagePython, TextPartsAttachmentsSubjectAndNamesSurvive)
{
    Check("full.eml");
}

// Body lines such as "." and ".." must arrive unchanged once the doubled dots are undone.
TEST_F(CvMessagePython, PlainBodyIsDotStuffedAndSentInEightBits)
{
    Check("plain.eml");
}

TEST_F(CvMessagePython, MailerBodyBecomesTheFirstTextPart)
{
    Check("converted.eml");
}

TEST_F(CvMessagePython, NestedMultipartPart)
{
    Check("nested.eml");
}

// The expected list has a single entry, so a needless multipart wrapper would already fail the
// count.
TEST_F(CvMessagePython, SinglePartMessage)
{
    Check("single.eml");
}

} // namespace
