// Markdown and HTML bodies through the real writer, read back by Python's email package under
// both its default and compat32 policies (read_html_message.py): the structure, the text of both
// parts, attachments byte for byte, and the values a merge puts in, escaped only where HTML is.
// Also: the plain-text form of HTML, and plain bodies written exactly as before.

#include "mailing/job/BodyFormat.h"
#include "mailing/job/BodyImages.h"
#include "mailing/job/HtmlText.h"
#include "mailing/job/JobMessage.h"
#include "mailing/job/MailMerge.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageBodyForm.h"
#include "message/CvMessageClient.h"
#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

const QString Script =
    QStringLiteral(CORVELLE_SOURCE_DIR "/tests/mailing/job/read_html_message.py");

TMailJob Job(const QString& AFormat, const QString& ASubject, const QStringList& AAttachments = {})
{
    TMailJob mail;
    mail.SetValue("sender", "Ann Sender <ann@example.org>");
    mail.SetValue("to", "Bob <bob@example.net>");
    mail.SetValue("subject", ASubject);
    mail.SetValue("format", AFormat);
    for (qsizetype i = 0; i < AAttachments.size(); ++i)
        mail.SetValue(QStringLiteral("attachment%1").arg(i), AAttachments[i]);
    return mail;
}

QByteArray Compose(const TMailJob& AMail, const QStringList& ABody)
{
    TCvMessage message;
    CvFillMessage(AMail, ABody, message);
    message.SetDate(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
    return CvComposeMessage(message, false);
}

// What Python reads in the message file; fails the test when the policies disagree.
QJsonObject Read(const QByteArray& AMessage, const QTemporaryDir& ADir)
{
    const QString path = ADir.filePath("message.eml");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AMessage);
    file.close();
    QProcess python;
    python.start(CORVELLE_PYTHON, {Script, path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QString Sha256(const QString& APath)
{
    QFile file(APath);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

struct TMessageCase {
    const char* Name;
    const char* Format;
    QString Subject;
    QStringList Body;
    TRecipientFields Fields; // merged when it has columns
    bool WithAttachment;
    QString Structure;   // Python's tree of media types
    QString Plain;       // the plain-text part exactly
    QStringList HtmlHas; // pieces of the HTML part
    QStringList HtmlLacks;
    // Files made under the HTML file's folder ("html_folder"), each embedded once, in this order;
    // "@DIR@" in the body is that folder.
    QStringList Images = {};
};

const QString Related = QStringLiteral("multipart/related(text/html,%1)");

// Expected texts: CommonMark's own rendering of the constructs (the CommonMark examples), the
// derivation rules of HtmlText.h, and HTML escaping of & < > for a {{x}} value.
const QList<TMessageCase> MessageCases = {
    {"MarkdownHeadingsListsLinkImage",
     "markdown",
     "Spring news",
     {"# Spring news", "", "Some *news*.", "", "- one", "- two", "", "1. first", "2. second", "",
      "See [our site](https://example.org/).", "", "![Logo](https://example.org/logo.png)"},
     {},
     false,
     "multipart/alternative(text/plain,text/html)",
     "# Spring news\n\nSome *news*.\n\n- one\n- two\n\n1. first\n2. second\n\nSee [our "
     "site](https://example.org/).\n\n![Logo](https://example.org/logo.png)\n",
     {"<!DOCTYPE html>", "<meta charset=\"utf-8\">", "<title>Spring news</title>",
      "<h1>Spring news</h1>", "<em>news</em>", "<li>one</li>", "<ol>\n<li>first</li>",
      "<a href=\"https://example.org/\">our site</a>",
      "<img src=\"https://example.org/logo.png\" alt=\"Logo\" />"},
     {}},
    {"HtmlStyleTableEntitiesRemoteImage",
     "html",
     "Prices & <dates>",
     {"<style>p { color: red }</style>", "<p>Caf&eacute; &amp; more&#33;</p>",
      "<table><tr><th>Item</th><th>Price</th></tr><tr><td>Tea</td><td>&euro;3</td></tr></table>",
      "<p><img src=\"https://example.org/chart.png\" alt=\"Chart\"></p>"},
     {},
     false,
     "multipart/alternative(text/plain,text/html)",
     QString::fromUtf8("Café & more!\n\nItem Price\nTea €3\n\nChart\n"),
     {"<title>Prices &amp; &lt;dates&gt;</title>", "<style>p { color: red }</style>",
      "<td>&euro;3</td>", "<img src=\"https://example.org/chart.png\" alt=\"Chart\">"},
     {}},
    {"NonAsciiMarkdown",
     "markdown",
     QString::fromUtf8("Grüße aus Köln"),
     {QString::fromUtf8("Liebe Zoë, 日本語 — «ok»")},
     {},
     false,
     "multipart/alternative(text/plain,text/html)",
     QString::fromUtf8("Liebe Zoë, 日本語 — «ok»\n"),
     {QString::fromUtf8("<p>Liebe Zoë, 日本語 — «ok»</p>"),
      QString::fromUtf8("<title>Grüße aus Köln</title>")},
     {}},
    {"HtmlPlaceholderEscapedRawKept",
     "html",
     "Hello {{Who}}",
     {"<p>Hello {{Who}}, {{{Raw}}}</p>"},
     {{"Who", "Raw"}, {"<b>&", "<i>kept</i>"}},
     false,
     "multipart/alternative(text/plain,text/html)",
     "Hello <b>&, kept\n",
     {"<p>Hello &lt;b&gt;&amp;, <i>kept</i></p>", "<title>Hello &lt;b&gt;&amp;</title>"},
     {"<b>&"}},
    {"MarkdownPlaceholderWithAttachment",
     "markdown",
     "For {{Who}}",
     {"Dear {{Who}},", "", "your file is attached."},
     {{"Who"}, {"<b>&"}},
     true,
     "multipart/mixed(multipart/alternative(text/plain,text/html),application/pdf)",
     "Dear <b>&,\n\nyour file is attached.\n",
     {"<p>Dear &lt;b&gt;&amp;,</p>"},
     {"<b>&"}},
    {"HtmlWithAttachmentAndLongLine",
     "html",
     "Long",
     {"<p>" + QString(3000, u'x') + "</p>"},
     {},
     true,
     "multipart/mixed(multipart/alternative(text/plain,text/html),application/pdf)",
     QString(3000, u'x') + "\n",
     {"<p>" + QString(3000, u'x') + "</p>"},
     {}},
    // Local images: the HTML part becomes multipart/related, the sources "cid:" (checked to
    // resolve by read_html_message.py); remote and data: sources stay as written.
    {"MarkdownRelativeImage",
     "markdown",
     "Logo",
     {"Our logo:", "", "![Logo](logo.png)"},
     {},
     false,
     "multipart/alternative(text/plain," + Related.arg("image/png") + ")",
     "Our logo:\n\n![Logo](logo.png)\n",
     {"<img src=\"cid:", "\" alt=\"Logo\" />"},
     {"logo.png"},
     {"logo.png"}},
    {"HtmlOneImageTwiceRemoteAndData",
     "html",
     "Images",
     {"<p><img src=\"logo.png\" alt=\"a\"> <img alt=\"b\" src='logo.png'></p>",
      "<p><img src=\"https://example.org/r.png\" alt=\"r\"></p>",
      "<p><img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" alt=\"d\"></p>"},
     {},
     false,
     "multipart/alternative(text/plain," + Related.arg("image/png") + ")",
     "a b\n\nr\n\nd\n",
     {"<img src=\"https://example.org/r.png\" alt=\"r\">",
      "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" alt=\"d\">",
      "<img alt=\"b\" src=\"cid:"},
     {"logo.png"},
     {"logo.png"}},
    {"HtmlFileUrlAndAbsolutePathWithAttachment",
     "html",
     "Pictures",
     {"<p><img src=\"file://@DIR@/my%20pic.jpg\" alt=\"p\"> <img src=\"@DIR@/sub/chart.png\" "
      "alt=\"c\"></p>"},
     {},
     true,
     "multipart/mixed(multipart/alternative(text/plain," + Related.arg("image/jpeg,image/png") +
         "),application/pdf)",
     "p c\n",
     {"<p><img src=\"cid:"},
     {"my%20pic", "chart.png"},
     {"my pic.jpg", "sub/chart.png"}},
    {"MarkdownPlaceholderInImagePath",
     "markdown",
     "For {{Who}}",
     {"![{{Who}}](img/{{Pic}}.png)", "", "![again](img/{{Pic}}.png)"},
     {{"Who", "Pic"}, {"Bob", "bob"}},
     false,
     "multipart/alternative(text/plain," + Related.arg("image/png") + ")",
     "![Bob](img/bob.png)\n\n![again](img/bob.png)\n",
     {"alt=\"Bob\""},
     {"img/bob.png"},
     {"img/bob.png"}},
};

void PrintTo(const TMessageCase& ACase, std::ostream* AStream)
{
    *AStream << ACase.Name;
}

class HtmlMessageTest : public testing::TestWithParam<TMessageCase> {};

TEST_P(HtmlMessageTest, ArrivesAsComposed)
{
    const TMessageCase& c = GetParam();
    QTemporaryDir dir;
    QStringList attachments;
    if (c.WithAttachment) {
        attachments << dir.filePath("ticket.pdf");
        QFile pdf(attachments[0]);
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        QByteArray bytes("%PDF-1.4\n");
        for (int i = 0; i < 4096; ++i)
            bytes += char(i * 7 % 256);
        pdf.write(bytes);
    }
    QStringList images;
    for (const QString& name : c.Images) {
        images << dir.filePath("html/" + name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(images.last()).path()));
        QFile image(images.last());
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write("\x89PNG\r\n\x1a\n" + name.toUtf8() + QByteArray(300, '\0'));
    }
    TMailJob mail = Job(c.Format, c.Subject, attachments);
    mail.SetValue("html_folder", dir.filePath("html"));
    QStringList body = c.Body;
    body.replaceInStrings("@DIR@", dir.filePath("html"));
    if (!c.Fields.Columns.isEmpty()) {
        const TMailMerge merge(mail, body);
        ASSERT_EQ(merge.Problem(c.Fields.Columns), "");
        const TMergedMessage merged = merge.For("Bob <bob@example.net>", c.Fields);
        mail = merged.Mail;
        body = merged.Body;
    }
    const QJsonObject read = Read(Compose(mail, body), dir);
    EXPECT_EQ(read["structure"].toString(), c.Structure);
    EXPECT_EQ(read["plain"].toString(), c.Plain);
    const QString html = read["html"].toString();
    for (const QString& piece : c.HtmlHas)
        EXPECT_TRUE(html.contains(piece)) << piece.toStdString() << "\nin\n" << html.toStdString();
    for (const QString& piece : c.HtmlLacks)
        EXPECT_FALSE(html.contains(piece)) << piece.toStdString();
    EXPECT_LE(read["longest_line"].toInt(), CvMaxMessageLineLength);
    const QJsonArray files = read["files"].toArray();
    ASSERT_EQ(files.size(), images.size() + attachments.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QJsonObject file = files[i].toObject();
        EXPECT_EQ(file["sha256"].toString(), Sha256(images[i])) << images[i].toStdString();
        EXPECT_EQ(file["disposition"].toString(), "inline");
        EXPECT_TRUE(html.contains("src=\"cid:" + file["cid"].toString() + '"'));
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}@example\\.org$")
                        .match(file["cid"].toString())
                        .hasMatch())
            << file["cid"].toString().toStdString();
    }
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        const QJsonObject file = files[images.size() + i].toObject();
        EXPECT_EQ(file["sha256"].toString(), Sha256(attachments[i]));
        EXPECT_EQ(file["disposition"].toString(), "attachment");
        EXPECT_EQ(file["filename"].toString(), QFileInfo(attachments[i]).fileName());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlMessageTest, testing::ValuesIn(MessageCases),
                         [](const testing::TestParamInfo<TMessageCase>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

// The rules of HtmlText.h, one construct per row.
struct TPlainTextCase {
    const char* Html;
    QStringList Lines;
};

TEST(HtmlPlainTextTest, FollowsTheRules)
{
    const QList<TPlainTextCase> cases = {
        {"<p>One</p><p>Two</p>", {"One", "", "Two"}},
        {"<div>A<br>B<br><br>C</div>", {"A", "B", "", "C"}},
        {"<ul><li>x</li><li>y<ul><li>z</li></ul></li></ul>", {"- x", "- y", "  - z"}},
        {"<ol start=\"3\"><li>c</li><li>d</li></ol>", {"3. c", "4. d"}},
        {"<a href=\"https://e.org/\">Site</a> and <a href=\"https://e.org/\">https://e.org/</a>",
         {"Site <https://e.org/> and https://e.org/"}},
        {"<img src=\"a.png\" alt=\"Map\">", {"Map"}},
        {"<head><title>T</title><style>x{}</style></head><script>var a;</script><p>Body</p>",
         {"Body"}},
        {"<p>&lt;tag&gt; &amp; &quot;q&quot; &#x263A;</p>", {QString::fromUtf8("<tag> & \"q\" ☺")}},
        {"<p>  spread \n  out  </p>", {"spread out"}},
        {"<pre>a  b\n  c</pre>", {"a  b", "  c"}},
        {"<h2>Title</h2>text", {"Title", "", "text"}},
    };
    for (const TPlainTextCase& c : cases)
        EXPECT_EQ(CvHtmlToPlainText(QString::fromUtf8(c.Html)), c.Lines) << c.Html;
}

TEST(HtmlPlainTextTest, WrapsAt76AndSurvivesDeepNesting)
{
    const QString words = QStringList(40, QStringLiteral("word")).join(u' ');
    const QStringList wrapped = CvHtmlToPlainText("<p>" + words + "</p>");
    ASSERT_GT(wrapped.size(), 1);
    for (const QString& line : wrapped)
        EXPECT_LE(line.size(), 76) << line.toStdString();
    EXPECT_EQ(wrapped.join(u' '), words);
    // Deep nesting (gumbo itself is slow beyond some ten thousand levels).
    const QString deep = QString("<div>").repeated(20000) + "x";
    EXPECT_EQ(CvHtmlToPlainText(deep), QStringList{"x"});
}

// The writer's message for a plain body as it was filled before bodies had formats: the same
// bytes, the boundaries aside (they are random).
void FillAsBefore(const TMailJob& AMail, const QStringList& ABody, TCvMessage& VMsg)
{
    VMsg.Clear();
    VMsg.Recipients().SetEMailAddresses("Bob <bob@example.net>");
    VMsg.From().SetName("Ann Sender");
    VMsg.From().SetAddress("ann@example.org");
    VMsg.SetSubject(AMail.Value("subject"));
    VMsg.SetBody(ABody);
    for (const QString& path : AMail.Attachments())
        if (QFileInfo(path).isFile())
            VMsg.MessageParts().AddPart<TCvAttachmentFile>(path);
    CvUseTransparentBodyForm(VMsg);
}

QByteArray WithoutBoundaries(QByteArray AText)
{
    static const QRegularExpression boundary(QStringLiteral("boundary=\"([^\"]+)\""));
    QString text = QString::fromLatin1(AText);
    int n = 0;
    for (const QRegularExpressionMatch& match : boundary.globalMatch(text))
        text.replace(match.captured(1), QStringLiteral("BOUNDARY%1").arg(n++));
    return text.toLatin1();
}

TEST(PlainBodyTest, WrittenExactlyAsBefore)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.txt");
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("line\r\n");
    notes.close();
    struct TCase {
        QString Subject;
        QStringList Body;
        QStringList Attachments;
    };
    const QList<TCase> cases = {
        {"ASCII", {"Hello", "", ".dot", "end"}, {}},
        {QString::fromUtf8("Grüße"), {QString::fromUtf8("Grüße, Zoë")}, {}},
        {"Long line", {QString(1200, u'a')}, {}},
        {"Attachment", {"See attached."}, {file}},
        {"Empty", {}, {file}},
    };
    for (const TCase& c : cases) {
        const TMailJob mail = Job(QString(), c.Subject, c.Attachments);
        TCvMessage before;
        FillAsBefore(mail, c.Body, before);
        TCvMessage now;
        CvFillMessage(mail, c.Body, now);
        for (TCvMessage* message : {&before, &now}) {
            message->SetDate(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
            message->SetMsgId("<fixed@example.org>");
        }
        EXPECT_EQ(WithoutBoundaries(CvComposeMessage(now)),
                  WithoutBoundaries(CvComposeMessage(before)))
            << c.Subject.toStdString();
    }
}

TEST(BodyFormatTest, NamesReadBack)
{
    for (TBodyFormat format : {TBodyFormat::PlainText, TBodyFormat::Markdown, TBodyFormat::Html})
        EXPECT_EQ(CvBodyFormatFromName(CvBodyFormatName(format)), format);
    EXPECT_EQ(CvBodyFormatFromName("HTML"), TBodyFormat::Html);
    EXPECT_EQ(CvBodyFormatFromName("rtf"), TBodyFormat::PlainText) << "unknown reads as plain";
    EXPECT_TRUE(CvIsBodyFormatName("plain"));
    EXPECT_FALSE(CvIsBodyFormatName("rtf"));
}

// A value in an image path is one file name (the rule of attachment paths, MailMerge.h), and an
// image a value made itself is never embedded: a list cannot send the user's own files. The HTML
// file is in <dir>/html/, the private file at <dir>/secret.png.
struct TImageValueCase {
    const char* Name;
    const char* Format;
    QString Body;
    QString Value;    // of the column Pic
    QString Embedded; // the path read, under <dir>/html/; empty: none
};

const QList<TImageValueCase> ImageValueCases = {
    {"HtmlValueIsOneFileName", "html", "<img src=\"img/{{Pic}}\">", "../../secret.png",
     "img/.._.._secret.png"},
    {"MarkdownValueIsOneFileName", "markdown", "![x](img/{{Pic}})", "../../secret.png",
     "img/.._.._secret.png"},
    {"DotDotValueAllUnderscores", "html", "<img src=\"{{Pic}}/secret.png\">", "..",
     "__/secret.png"},
    {"PercentEncodedSlashStaysInTheName", "html", "<img src=\"img/{{Pic}}\">",
     "..%2F..%2Fsecret.png", "img/.._.._secret.png"},
    // "file:" from the list is a file name, not the scheme.
    {"ValueMakesNoScheme", "html", "<img src=\"{{Pic}}///etc/hostname\">",
     "file:", "file:///etc/hostname"},
    // A src of exactly one {{x}} takes a whole path, as an attachment "{{x}}" does.
    {"WholeValueIsAPath", "markdown", "![x]({{Pic}})", "../secret.png", "../secret.png"},
    {"MarkdownImageInAValueIsNotEmbedded", "markdown", "Hello {{Pic}}", "![x](../secret.png)", ""},
    {"HtmlInAValueIsEscaped", "html", "<p>{{Pic}}</p>", "<img src=\"../secret.png\">", ""},
};

class ImageValueTest : public testing::TestWithParam<TImageValueCase> {};

TEST_P(ImageValueTest, NamesNoFileOutsideThePath)
{
    const TImageValueCase& c = GetParam();
    QTemporaryDir dir;
    QFile secret(dir.filePath("secret.png"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("private");
    secret.close();
    TMailJob mail = Job(c.Format, "Hi");
    mail.SetValue("html_folder", dir.filePath("html"));
    const TMailMerge merge(mail, {c.Body});
    const TMergedMessage merged = merge.For("Bob <bob@example.net>", {{"Pic"}, {c.Value}});
    const QList<TBodyImage> images = CvBodyImages(merged.Mail, merged.Body);
    if (c.Embedded.isEmpty()) {
        EXPECT_TRUE(images.isEmpty()) << images.value(0).Path.toStdString();
        const QJsonObject read = Read(Compose(merged.Mail, merged.Body), dir);
        EXPECT_EQ(read["files"].toArray().size(), 0);
        return;
    }
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].Path, QDir(dir.filePath("html")).filePath(c.Embedded));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageValueTest, testing::ValuesIn(ImageValueCases),
                         [](const testing::TestParamInfo<TImageValueCase>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

} // namespace
