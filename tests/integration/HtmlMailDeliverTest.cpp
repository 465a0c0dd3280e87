// Markdown and HTML bodies sent by corvelle-deliver --format to aiosmtpd, over SMTP and through
// the mail program route (the tool built with msmtp as its mail program, msmtp configured in the
// test's HOME to deliver to the same server), and the stored messages read by Python's email
// (default and compat32), maildrop's reformime and mblaze's mshow, and scored by SpamAssassin next
// to the same content built with Python's email (check_html_mail.py): the structure, both parts'
// text, attachments byte for byte, and no SpamAssassin rule on ours that does not fire on Python's;
// both routes alike.

#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
};

const QByteArray Attachment("\x00\x01\xfe\xff binary", 11);

QString Tree(bool AAttachment)
{
    const QString alternative = QStringLiteral("multipart/alternative(text/plain,text/html)");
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
};

class HtmlMailDeliverTest : public ::testing::Test {
protected:
    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    void WriteFile(const QString& AName, const QByteArray& ABytes) const
    {
        QFile file(Path(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
    }
    QTemporaryDir FDir;
};

TEST_F(HtmlMailDeliverTest, ArriveAsComposedAndScoreLikePythons)
{
    TDeliveryTestServer server(TDeliveryServerKind::Plain);
    ASSERT_NE(server.Port(), 0);
    WriteFile("data.bin", Attachment);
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
            WriteFile("body.txt", c.Body);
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
        EXPECT_EQ(r["structure"].toString(), Tree(c.WithAttachment));
        EXPECT_EQ(r["compat32"].toString(), Tree(c.WithAttachment));
        EXPECT_EQ(r["plain"].toString(), c.Plain);
        EXPECT_EQ(r["compat32_texts"].toArray()[0].toString(), c.Plain);
        const QString html = r["html"].toString();
        EXPECT_EQ(r["compat32_texts"].toArray()[1].toString(), html);
        for (const QString& piece : c.HtmlHas)
            EXPECT_TRUE(html.contains(piece)) << piece.toStdString() << "\n" << html.toStdString();
        const QJsonArray files = r["files"].toArray();
        ASSERT_EQ(files.size(), c.WithAttachment ? 1 : 0);
        if (c.WithAttachment) {
            EXPECT_EQ(QByteArray::fromBase64(files[0].toObject()["base64"].toString().toLatin1()),
                      Attachment);
            EXPECT_EQ(r["reformime"].toArray().last().toString(), "1.2 application/octet-stream");
        }
        QStringList shown;
        for (const QJsonValue& type : r["mshow"].toArray())
            shown << type.toString();
        EXPECT_TRUE(shown.contains("text/html") && shown.contains("text/plain"))
            << shown.join(", ").toStdString();
        EXPECT_EQ(r["reformime"].toArray().size(), c.WithAttachment ? 5 : 3);
        EXPECT_EQ(r["spam"].toObject()["ours_only"].toArray(), QJsonArray())
            << QJsonDocument(r["spam"].toObject()).toJson().toStdString();
    }
}

} // namespace
