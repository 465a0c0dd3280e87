// Markdown and HTML bodies sent by corvelle-deliver --format to aiosmtpd, over SMTP and through
// the mail program route (the tool built with msmtp as its mail program, msmtp configured in the
// test's HOME to deliver to the same server), and the stored messages read by Python's email
// (default and compat32), maildrop's reformime and mblaze's mshow, and scored by SpamAssassin next
// to the same content built with Python's email (check_html_mail.py): the structure, both parts'
// text, attachments byte for byte, and no SpamAssassin rule on ours that does not fire on Python's;
// both routes alike.

#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"

#include "tests/support/CvTestFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TFormatCase {
    const char* Name;
    const char* Format;
    QByteArray Body;
    bool WithAttachment;
    QString Plain;       // the plain-text part exactly
    QStringList HtmlHas; // pieces of the HTML part
    // Local images the body names under the test folder ("@DIR@"), each embedded once.
    QStringList Images = {};
};

const QByteArray Attachment("\x00\x01\xfe\xff binary", 11);

const QByteArray Image("\x89PNG\r\n\x1a\n\x00\x00 image bytes", 23);

QString Tree(bool AAttachment, qsizetype AImages)
{
    QString html = QStringLiteral("text/html");
    if (AImages > 0)
        html = "multipart/related(text/html" + QString(",image/png").repeated(AImages) + ")";
    const QString alternative = "multipart/alternative(text/plain," + html + ")";
    return AAttachment ? "multipart/mixed(" + alternative + ",application/octet-stream)"
                       : alternative;
}

// Expected values: CommonMark's rendering of the constructs, the derivation rules of
// mailing/job/HtmlText.h for the plain part of HTML.
const QList<TFormatCase> Cases = {
    {"Markdown",
     "markdown",
     "# News\n\n- one\n- two\n\nSee [the site](https://example.org/).\n\n"
     "![Chart](https://example.org/chart.png)\n",
     false,
     "# News\n\n- one\n- two\n\nSee [the site](https://example.org/).\n\n"
     "![Chart](https://example.org/chart.png)\n",
     {"<h1>News</h1>", "<li>two</li>", "<a href=\"https://example.org/\">the site</a>",
      "<img src=\"https://example.org/chart.png\" alt=\"Chart\" />"}},
    {"HtmlFileWithAttachment",
     "html",
     "<html><head><style>td { padding: 4px }</style></head><body>\n"
     "<p>Caf&eacute; &amp; tea</p>\n"
     "<table><tr><td>Tea</td><td>&euro;3</td></tr></table>\n"
     "<p><img src=\"https://example.org/logo.png\" alt=\"Logo\"></p>\n</body></html>\n",
     true,
     QString::fromUtf8("Café & tea\n\nTea €3\n\nLogo\n"),
     {"<style>td { padding: 4px }</style>", "<td>&euro;3</td>"}},
    {"NonAsciiMarkdownWithAttachment",
     "markdown",
     "Gr\xc3\xbc\xc3\x9f"
     "e, Zo\xc3\xab \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac\n",
     true,
     QString::fromUtf8("Grüße, Zoë — 日本\n"),
     {QString::fromUtf8("<p>Grüße, Zoë — 日本</p>")}},
    // Local images: a path relative to the body file's folder (the tool's HTML file folder),
    // absolute paths and file: URLs.
    {"MarkdownImage",
     "markdown",
     "Our logo:\n\n![Logo](logo.png)\n",
     false,
     "Our logo:\n\n![Logo](logo.png)\n",
     {"<img src=\"cid:", "alt=\"Logo\""},
     {"logo.png"}},
    {"HtmlImageTwiceRemoteDataFileUrlWithAttachment",
     "html",
     "<p>Hello</p>\n<p><img src=\"@DIR@/logo.png\" alt=\"a\"> <img src=\"file://@DIR@/logo.png\" "
     "alt=\"b\"> <img src=\"file://@DIR@/chart%20one.png\" alt=\"c\"></p>\n"
     "<p><img src=\"https://example.org/r.png\" alt=\"r\"> "
     "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" alt=\"d\"></p>\n",
     true,
     "Hello\n\na b c\n\nr d\n",
     {"<img src=\"https://example.org/r.png\" alt=\"r\">",
      "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" alt=\"d\">"},
     {"logo.png", "chart one.png"}},
};

class HtmlMailDeliverTest : public ::testing::Test, protected TCvTestFolder {
protected:
};

TEST_F(HtmlMailDeliverTest, ArriveAsComposedAndScoreLikePythons)
{
    TDeliveryTestServer server(TDeliveryServerKind::Plain);
    ASSERT_NE(server.Port(), 0);
    WriteFile("data.bin", Attachment);
    WriteFile("logo.png", Image + "logo");
    WriteFile("chart one.png", Image + "chart");
    WriteFile(".msmtprc", "account default\nhost 127.0.0.1\nport " +
                              QByteArray::number(server.Port()) +
                              "\nfrom ann@example.org\ntls off\nauth off\n");
    QFile::setPermissions(Path(".msmtprc"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Each case over SMTP, then each through the mail program route.
    const QByteArray routes[] = {
        "'" CORVELLE_DELIVER "' --host localhost --port " + QByteArray::number(server.Port()),
        "HOME='" + FDir.path().toUtf8() + "' '" CORVELLE_DELIVER_TEST_MAIL_PROGRAM "' --route mapi",
    };
    QList<TFormatCase> sent;
    for (const QByteArray& route : routes)
        for (const TFormatCase& c : Cases) {
            QByteArray job = "sender=Ann Sender <ann@example.org>\nsubject=HTML mail test\n"
                             "to=Bob <bob@example.net>\n";
            if (c.WithAttachment)
                job += "attachment0=" + Path("data.bin").toUtf8() + "\n";
            WriteFile("job.txt", job);
            WriteFile("body.txt", QByteArray(c.Body).replace("@DIR@", FDir.path().toUtf8()));
            const QByteArray command = route + " --job '" + Path("job.txt").toUtf8() +
                                       "' --body '" + Path("body.txt").toUtf8() + "' --format " +
                                       c.Format;
            const TCvCommandResult run = CvRunCommand(command);
            ASSERT_EQ(run.ExitStatus, 0) << c.Name << ": " << run.Output.toStdString();
            sent << c;
        }
    ASSERT_EQ(server.StoredCount(), sent.size());
    QByteArray check = "'" CORVELLE_PYTHON "' '" +
                       CvIntegrationFile("check_html_mail.py").toUtf8() + "' '" +
                       Path("result.json").toUtf8() + "'";
    for (int i = 1; i <= server.StoredCount(); ++i)
        check += " '" + server.StoredPath(i).toUtf8() + "'";
    const TCvCommandResult checked = CvRunCommand(check);
    ASSERT_EQ(checked.ExitStatus, 0) << checked.Output.toStdString();
    QFile resultFile(Path("result.json"));
    ASSERT_TRUE(resultFile.open(QIODevice::ReadOnly));
    const QJsonArray results = QJsonDocument::fromJson(resultFile.readAll()).array();
    ASSERT_EQ(results.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const TFormatCase& c = sent[i];
        const QJsonObject r = results[i].toObject();
        SCOPED_TRACE(std::string(c.Name) + (i < Cases.size() ? " over SMTP" : " by mail program"));
        const QString tree = Tree(c.WithAttachment, c.Images.size());
        EXPECT_EQ(r["structure"].toString(), tree);
        EXPECT_EQ(r["compat32"].toString(), tree);
        const QString plain = QString(c.Plain).replace("@DIR@", FDir.path());
        EXPECT_EQ(r["plain"].toString(), plain);
        EXPECT_EQ(r["compat32_texts"].toArray()[0].toString(), plain);
        const QString html = r["html"].toString();
        EXPECT_EQ(r["compat32_texts"].toArray()[1].toString(), html);
        for (const QString& piece : c.HtmlHas)
            EXPECT_TRUE(html.contains(piece)) << piece.toStdString() << "\n" << html.toStdString();
        EXPECT_FALSE(html.contains(FDir.path())) << html.toStdString();
        const QJsonArray files = r["files"].toArray();
        ASSERT_EQ(files.size(), c.Images.size() + (c.WithAttachment ? 1 : 0));
        for (qsizetype k = 0; k < c.Images.size(); ++k) {
            const QJsonObject file = files[k].toObject();
            EXPECT_EQ(QByteArray::fromBase64(file["base64"].toString().toLatin1()),
                      Image + QByteArray(c.Images[k].toUtf8()).split(' ')[0].split('.')[0]);
            EXPECT_EQ(file["disposition"].toString(), "inline");
            EXPECT_TRUE(html.contains("src=\"cid:" + file["cid"].toString() + '"'))
                << file["cid"].toString().toStdString();
        }
        // Every cid: names a part.
        QStringList cids;
        for (const QJsonValue& file : files)
            cids << file.toObject()["cid"].toString();
        const QRegularExpression cid("src=\"cid:([^\"]+)\"");
        for (auto m = cid.globalMatch(html); m.hasNext();)
            EXPECT_TRUE(cids.contains(m.next().captured(1)));
        if (c.WithAttachment) {
            EXPECT_EQ(
                QByteArray::fromBase64(files.last().toObject()["base64"].toString().toLatin1()),
                Attachment);
            EXPECT_EQ(r["reformime"].toArray().last().toString(), "1.2 application/octet-stream");
        }
        QStringList shown;
        for (const QJsonValue& type : r["mshow"].toArray())
            shown << type.toString();
        EXPECT_TRUE(shown.contains("text/html") && shown.contains("text/plain"))
            << shown.join(", ").toStdString();
        // The message, its containers and leaves; related adds itself and one per image.
        EXPECT_EQ(r["reformime"].toArray().size(),
                  (c.WithAttachment ? 5 : 3) + (c.Images.isEmpty() ? 0 : 1 + c.Images.size()));
        EXPECT_EQ(r["spam"].toObject()["ours_only"].toArray(), QJsonArray())
            << QJsonDocument(r["spam"].toObject()).toJson().toStdString();
    }
}

// A recipient whose own image (a path with a placeholder) is missing fails with its path, as a
// missing attachment does; the others get theirs.
TEST_F(HtmlMailDeliverTest, AMissingImageFailsItsRecipientOnly)
{
    TDeliveryTestServer server(TDeliveryServerKind::Plain);
    ASSERT_NE(server.Port(), 0);
    WriteFile("logo.png", Image);
    WriteFile("job.txt", "sender=Ann Sender <ann@example.org>\nsubject=Images\nformat=html\n");
    WriteFile("body.txt", "<p><img src=\"" + FDir.path().toUtf8() + "/{{Pic}}\" alt=\"x\"></p>\n");
    WriteFile("list.csv", "email,Pic\na@example.org,logo.png\nb@example.org,gone.png\n"
                          "c@example.org,logo.png\n");
    const TCvCommandResult run = CvRunCommand(
        "'" CORVELLE_DELIVER "' --host localhost --port " + QByteArray::number(server.Port()) +
        " --job '" + Path("job.txt").toUtf8() + "' --body '" + Path("body.txt").toUtf8() +
        "' --recipients '" + Path("list.csv").toUtf8() + "'");
    EXPECT_EQ(run.ExitStatus, 1) << run.Output.toStdString();
    EXPECT_TRUE(
        run.Output.contains("b@example.org failed. Image not found: " + Path("gone.png") + "\n"))
        << run.Output.toStdString();
    EXPECT_EQ(server.StoredCount(), 2);
}

} // namespace
