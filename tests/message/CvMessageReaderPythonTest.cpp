// The message reader against an independent one: every message of the table is written by the
// message writer in its file form (no dot-stuffing), then read by CvReadMessage and by Python's
// email package (tests/message/read_for_display.py); Python's reading is the expected value of
// every field the preview shows.

#include "MessageTestSupport.h"

#include "message/CvAlternativeBody.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessageBodyForm.h"
#include "message/CvMessageClient.h"
#include "message/CvMessageReader.h"
#include "message/CvText.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <random>

namespace {

using namespace testsupport;

QByteArray RandomBytes(int ALength, unsigned ASeed)
{
    std::mt19937 generator(ASeed);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray data(ALength, Qt::Uninitialized);
    for (char& b : data)
        b = char(byte(generator));
    return data;
}

void UseHeaderCharset(TCvMessage& AMsg, QChar AEncoding, const QString& ACharSet)
{
    AMsg.SetOnInitializeISO([AEncoding, ACharSet](QChar& VEncoding, QString& VCharSet) {
        VEncoding = AEncoding;
        VCharSet = ACharSet;
    });
}

// A plain and an HTML form, the HTML showing two files inline (one of them in a file name with
// non-ASCII letters), with or without an attachment after them.
void FillWithInlineFiles(TCvMessage& AMsg, const QTemporaryDir& ADir, bool AAttachment)
{
    FillLikeTheMailer(AMsg, "to@example.com", "from@example.com", "Inline", {});
    const QList<TCvInlineFile> files = {
        {WriteFile(ADir, "logo.png", RandomBytes(3000, 6)), "logo.1@corvelle.invalid"},
        {WriteFile(ADir, U(u"b\u00e4r.gif"), RandomBytes(70, 7)), "b2@corvelle.invalid"}};
    CvSetAlternativeBody(
        AMsg, {U(u"Gr\u00fc\u00dfe"), "[logo]"},
        {"<!DOCTYPE html>", U(u"<p>Gr\u00fc\u00dfe</p>"),
         "<img src=\"cid:logo.1@corvelle.invalid\"><img src=\"cid:b2@corvelle.invalid\">"},
        files, AAttachment);
    if (AAttachment)
        AMsg.MessageParts().AddPart<TCvAttachmentFile>(
            WriteFile(ADir, "terms.pdf", RandomBytes(2000, 8)));
    UseUtf8Headers(AMsg);
}

struct TRow {
    const char* Name;
    // Fills the message; files go into the folder given.
    std::function<void(TCvMessage&, const QTemporaryDir&)> Fill;
    int InlineFiles = 0; // how many files the row shows inline
};

const TRow Rows[] = {
    {"non-ASCII subject, names, body and file name",
     [](TCvMessage& AMsg, const QTemporaryDir& ADir) {
         FillLikeTheMailer(
             AMsg, U(u"Zo\u00eb \u00c5ngstr\u00f6m <zoe@example.org>"), "j@example.org",
             U(u"Ihr Zertifikat, Zo\u00eb \u2014 \u201cbitte\u201d"),
             {U(u"Gr\u00fc\u00dfe aus K\u00f6ln"), "", "second paragraph"},
             {WriteFile(ADir, U(u"Zertifikat f\u00fcr Zo\u00eb.pdf"), RandomBytes(1000, 1))});
         AMsg.FromList()[0].SetName(U(u"J\u00fcrgen M\u00fcller"));
         UseUtf8Headers(AMsg);
         CvUseTransparentBodyForm(AMsg);
     }},
    {"long lines, a display name with specials, long and empty file names",
     [](TCvMessage& AMsg, const QTemporaryDir& ADir) {
         FillLikeTheMailer(AMsg, "\"Doe, John \\\"JD\\\"\" <john@example.org>, plain@example.net",
                           "from@example.org",
                           QStringLiteral("a long subject made of many words ").repeated(6),
                           {QString(3000, u'x'), QStringLiteral("word ").repeated(300)},
                           {WriteFile(ADir,
                                      U(u"a very long file name \u00e4\u00f6\u00fc that needs "
                                        u"several sections of RFC 2231 to fit.bin"),
                                      RandomBytes(57, 2)),
                            WriteFile(ADir, "empty.txt", {})});
         UseUtf8Headers(AMsg);
         CvUseTransparentBodyForm(AMsg);
     }},
    {"a body in base64 and KOI8-R, header words in KOI8-R",
     [](TCvMessage& AMsg, const QTemporaryDir&) {
         FillLikeTheMailer(AMsg, U(u"\u0418\u0432\u0430\u043d <ivan@example.ru>"),
                           "from@example.ru", U(u"\u041f\u0440\u0438\u0432\u0435\u0442"),
                           {U(u"\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439"),
                            U(u"\u043c\u0438\u0440")});
         AMsg.SetEncoding(meMIME);
         AMsg.SetContentType("text/plain");
         AMsg.SetCharSet("koi8-r");
         AMsg.SetContentTransferEncoding("base64");
         UseHeaderCharset(AMsg, u'B', "KOI8-R");
     }},
    {"Q words in ISO-8859-1, a text part in base64 and windows-1252, a large file",
     [](TCvMessage& AMsg, const QTemporaryDir& ADir) {
         FillLikeTheMailer(AMsg, U(u"Ren\u00e9 <rene@example.fr>"), "from@example.fr",
                           U(u"Caf\u00e9 cr\u00e8me"), {},
                           {WriteFile(ADir, "large.bin", RandomBytes(300000, 3))});
         auto& text = AMsg.MessageParts().AddPart<TCvText>(
             QStringList{U(u"caf\u00e9 \u20ac 5"), "second line"});
         text.SetCharSet("windows-1252");
         text.SetContentTransfer("base64");
         UseHeaderCharset(AMsg, u'Q', "ISO-8859-1");
     }},
    {"plain ASCII, no MIME, lines that begin with a dot",
     [](TCvMessage& AMsg, const QTemporaryDir&) {
         FillLikeTheMailer(AMsg, "a@example.com, Bob <b@example.com>", "from@example.com", "Plain",
                           {".leading dot", "..", "From the start", "last"});
         UseUtf8Headers(AMsg);
     }},
    {"a file and no body",
     [](TCvMessage& AMsg, const QTemporaryDir& ADir) {
         FillLikeTheMailer(AMsg, "to@example.com", "from@example.com", "Single", {},
                           {WriteFile(ADir, U(u"\u00e9t\u00e9.bin"), RandomBytes(5000, 4))});
         UseUtf8Headers(AMsg);
     }},
    {"plain and HTML alternatives beside a file",
     [](TCvMessage& AMsg, const QTemporaryDir& ADir) {
         FillLikeTheMailer(AMsg, "to@example.com", "from@example.com", "Nested", {});
         auto& alternative = AMsg.MessageParts().AddPart<TCvText>();
         alternative.SetContentType("multipart/alternative");
         auto& plain = AMsg.MessageParts().AddPart<TCvText>(QStringList{U(u"pl\u00e4in")});
         plain.SetParentPart(0);
         plain.SetCharSet("utf-8");
         auto& html = AMsg.MessageParts().AddPart<TCvText>(QStringList{"<p>html</p>"});
         html.SetParentPart(0);
         html.SetContentType("text/html");
         html.SetCharSet("utf-8");
         AMsg.MessageParts().AddPart<TCvAttachmentFile>(
             WriteFile(ADir, "n.bin", RandomBytes(1000, 5)));
         UseUtf8Headers(AMsg);
     }},
    {"HTML with two inline files, no attachment",
     [](TCvMessage& AMsg, const QTemporaryDir& ADir) { FillWithInlineFiles(AMsg, ADir, false); },
     2},
    {"HTML with two inline files beside an attachment",
     [](TCvMessage& AMsg, const QTemporaryDir& ADir) { FillWithInlineFiles(AMsg, ADir, true); }, 2},
};

class CvMessageReaderPython : public ::testing::TestWithParam<size_t> {
protected:
    static void SetUpTestSuite()
    {
        FDir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(FDir->isValid());
        for (size_t i = 0; i < std::size(Rows); ++i) {
            TCvMessage msg;
            Rows[i].Fill(msg, *FDir);
            FWritten[i] = CvComposeMessage(msg, false);
            ASSERT_FALSE(WriteFile(*FDir, FileName(i), FWritten[i]).isEmpty());
        }
        const QString result = FDir->filePath("result.json");
        const QString command =
            QStringLiteral("%1 '%2' '%3' '%4'")
                .arg(CORVELLE_PYTHON, CORVELLE_SOURCE_DIR "/tests/message/read_for_display.py",
                     FDir->path(), result);
        ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0);
        QFile file(result);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        FPython = QJsonDocument::fromJson(file.readAll()).object();
    }
    static void TearDownTestSuite() { FDir.reset(); }

    static QString FileName(size_t ARow) { return QString::number(ARow) + QStringLiteral(".eml"); }

    static void ExpectAddresses(const QList<TCvReadAddress>& ARead, const QJsonArray& APython)
    {
        ASSERT_EQ(ARead.size(), APython.size());
        for (qsizetype i = 0; i < ARead.size(); ++i) {
            EXPECT_EQ(ARead[i].Name, APython[i]["name"].toString());
            EXPECT_EQ(ARead[i].Address, APython[i]["address"].toString());
        }
    }

    static std::unique_ptr<QTemporaryDir> FDir;
    static std::map<size_t, QByteArray> FWritten;
    static QJsonObject FPython;
};

std::unique_ptr<QTemporaryDir> CvMessageReaderPython::FDir;
std::map<size_t, QByteArray> CvMessageReaderPython::FWritten;
QJsonObject CvMessageReaderPython::FPython;

TEST_P(CvMessageReaderPython, ReadsWhatPythonReads)
{
    SCOPED_TRACE(Rows[GetParam()].Name);
    const QJsonObject python = FPython[FileName(GetParam())].toObject();
    ASSERT_FALSE(python.isEmpty());
    EXPECT_TRUE(python["defects"].toArray().isEmpty()) << "the writer's output is well formed";

    const TCvReadMessage read = CvReadMessage(FWritten[GetParam()]);
    ExpectAddresses(read.From, python["from"].toArray());
    ExpectAddresses(read.To, python["to"].toArray());
    EXPECT_EQ(read.Subject, python["subject"].toString());
    EXPECT_EQ(QDateTime::fromString(read.Date, Qt::RFC2822Date).toSecsSinceEpoch(),
              python["date"].toInteger());
    EXPECT_EQ(read.Body, python["body"].toString());
    EXPECT_EQ(read.Body.isNull(), python["body"].isNull());
    EXPECT_EQ(read.BodyCharset.toLower(), python["charset"].toString().toLower());
    EXPECT_EQ(read.Html, python["html"].toString());
    EXPECT_EQ(read.Html.isNull(), python["html"].isNull());
    const QJsonArray inlineParts = python["inline"].toArray();
    ASSERT_EQ(inlineParts.size(), Rows[GetParam()].InlineFiles);
    ASSERT_EQ(read.InlineParts.size(), inlineParts.size());
    for (qsizetype i = 0; i < inlineParts.size(); ++i) {
        EXPECT_EQ(read.InlineParts[i].ContentID, inlineParts[i]["cid"].toString());
        EXPECT_EQ(read.InlineParts[i].ContentType, inlineParts[i]["type"].toString());
        EXPECT_EQ(
            QCryptographicHash::hash(read.InlineParts[i].Data, QCryptographicHash::Sha256).toHex(),
            inlineParts[i]["sha256"].toString().toLatin1());
    }
    const QJsonArray attachments = python["attachments"].toArray();
    ASSERT_EQ(read.Attachments.size(), attachments.size());
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        EXPECT_EQ(read.Attachments[i].FileName, attachments[i]["filename"].toString());
        EXPECT_EQ(read.Attachments[i].Size, attachments[i]["size"].toInteger());
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, CvMessageReaderPython,
                         ::testing::Range(size_t(0), std::size(Rows)));

TEST(CvMessageReader, MalformedInputIsReadWithoutFailing)
{
    // Untrusted bytes: no header end, an unclosed multipart, nesting past the limit.
    QByteArray deep;
    for (int i = 0; i <= CvMessageReaderMaxDepth + 5; ++i)
        deep += "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n";
    const QByteArray inputs[] = {
        "", "Subject: only a header", "Subject: =?UTF-8?B?@@@?=\r\n\r\nbody",
        "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\nContent-Type: "
        "text/plain\r\n\r\nunclosed",
        deep};
    for (const QByteArray& input : inputs)
        CvReadMessage(input);
    EXPECT_EQ(CvReadMessage(inputs[3]).Body, QStringLiteral("unclosed"));
    EXPECT_EQ(CvReadMessage(inputs[1]).Subject, QStringLiteral("only a header"));
}

// A related part of many inline parts; AFirst is the first one's content, in base64.
QByteArray RelatedMessage(int ACount, const QByteArray& AFirst)
{
    QByteArray message = "Content-Type: multipart/related; boundary=r\r\n\r\n--r\r\n"
                         "Content-Type: text/html\r\n\r\n<img src=cid:p0>\r\n";
    for (int i = 0; i < ACount; ++i)
        message += "--r\r\nContent-ID: <p" + QByteArray::number(i) +
                   ">\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: inline; "
                   "filename=p.png\r\n\r\n" +
                   (i == 0 ? AFirst : QByteArray("iVBORw==")) + "\r\n";
    return message + "--r--\r\n";
}

TEST(CvMessageReader, WhatIsKeptOfInlinePartsIsBounded)
{
    const TCvReadMessage many =
        CvReadMessage(RelatedMessage(CvMessageReaderMaxInlineParts + 9, {}));
    EXPECT_EQ(many.Html, QStringLiteral("<img src=cid:p0>"));
    EXPECT_EQ(many.InlineParts.size(), CvMessageReaderMaxInlineParts);
    EXPECT_TRUE(many.Attachments.isEmpty()) << "inline parts are not shown as attachments";
    EXPECT_EQ(many.InlineParts[1].ContentID, "p1");
    EXPECT_EQ(many.InlineParts[1].Data, QByteArray::fromBase64("iVBORw=="));

    // One part larger than the bound in all is left out; the next still fits.
    const qsizetype digits = (CvMessageReaderMaxInlineBytes / 3 + 1) * 4;
    const TCvReadMessage large = CvReadMessage(RelatedMessage(2, QByteArray(digits, 'A')));
    ASSERT_EQ(large.InlineParts.size(), 1);
    EXPECT_EQ(large.InlineParts[0].ContentID, "p1");
}

} // namespace
