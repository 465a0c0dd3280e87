// Reply-To and the unsubscribe headers as receivers see them: corvelle-deliver to aiosmtpd, over
// SMTP and through the mail program route (the tool built with msmtp as its mail program, msmtp
// configured in the test's HOME), the stored messages read by Python's email package and scored
// by SpamAssassin next to the same mailing without the fields (check_list_headers.py); and the
// links Start refuses.

#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"

#include "tests/support/CvShellQuoted.h"
#include "tests/support/CvTestFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ListHeadersDeliveryTest : public ::testing::Test, protected TCvTestFolder {
protected:
    ListHeadersDeliveryTest() : FServer(TDeliveryServerKind::Plain)
    {
        WriteFile("list.txt", "Ann Example <ann+news@example.org>\nbob@example.org\n");
    }

    // The tool over list.txt with the job lines AJob (besides sender and subject) and ABody;
    // with AMailProgram through the mail program route.
    TCvCommandResult Run(const QByteArray& AJob, const QByteArray& ABody,
                         bool AMailProgram = false) const
    {
        WriteFile("job.txt", "sender=Club <news@club.example>\nsubject=Monthly news\n" + AJob);
        WriteFile("body.txt", ABody);
        QByteArray command =
            AMailProgram
                ? "HOME=" + CvShellQuoted(FDir.path()) +
                      " " CORVELLE_DELIVER_TEST_MAIL_PROGRAM " --route mapi"
                : CORVELLE_DELIVER " --host localhost --port " + QByteArray::number(FServer.Port());
        command += " --job " + CvShellQuoted(Path("job.txt")) + " --body " +
                   CvShellQuoted(Path("body.txt")) + " --recipients " +
                   CvShellQuoted(Path("list.txt"));
        return CvRunCommand(command);
    }

    void WriteMailProgramConfiguration() const
    {
        WriteFile(".msmtprc", "account default\nhost 127.0.0.1\nport " +
                                  QByteArray::number(FServer.Port()) +
                                  "\nfrom news@club.example\ntls off\nauth off\n");
        QFile::setPermissions(Path(".msmtprc"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QJsonObject Check(const QStringList& AWith, const QStringList& AWithout) const
    {
        QByteArray command = CORVELLE_PYTHON " " +
                             CvShellQuoted(CvIntegrationFile("check_list_headers.py")) + ' ' +
                             CvShellQuoted(Path("found.json"));
        for (const QString& path : AWith + QStringList{"--"} + AWithout)
            command += ' ' + CvShellQuoted(path);
        EXPECT_EQ(std::system(command.constData()), 0) << "check_list_headers.py failed";
        QFile file(Path("found.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    TDeliveryTestServer FServer;
};

const QByteArray Link = "https://club.example/preferences/unsubscribe/monthly-news?e={{email}}";

const QByteArray HeaderJob = "reply_to=Club Desk <desk@club.example>\n"
                             "unsubscribe_mail=leave@club.example\nunsubscribe_url=" +
                             Link + "\n";
const QByteArray HeaderBody =
    "Hello {{name}}\nLeave: {{unsubscribe_url}}\nor write: {{unsubscribe_mailto}}\n";
// The same text without the fields, so that only the header lines differ: SpamAssassin scores
// the body's long link lines (TVD_SPACE_RATIO) whatever the headers.
const QByteArray PlainBody = "Hello {{name}}\nLeave: " + Link +
                             "\nor write: mailto:leave@club.example?subject=unsubscribe\n";

// What check_list_headers.py found in the two messages of list.txt with HeaderJob and HeaderBody.
void ExpectListHeaders(const QJsonObject& AFound)
{
    const QString mailto = "mailto:leave@club.example?subject=unsubscribe";
    // Rows: the recipients in list order; {{email}} percent-encoded in the link ("+" and "@").
    const struct {
        const char* Email;
        QString Link;
    } rows[] = {
        {"ann+news@example.org",
         "https://club.example/preferences/unsubscribe/monthly-news?e=ann%2Bnews%40example.org"},
        {"bob@example.org",
         "https://club.example/preferences/unsubscribe/monthly-news?e=bob%40example.org"},
    };
    const QJsonArray messages = AFound["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject message = messages[i].toObject();
        SCOPED_TRACE(rows[i].Email);
        EXPECT_EQ(message["list_unsubscribe"].toString(),
                  "<" + rows[i].Link + ">, <" + mailto + ">")
            << "RFC 2369: the https link first";
        EXPECT_EQ(message["list_unsubscribe_post"].toString(), "List-Unsubscribe=One-Click")
            << "RFC 8058";
        EXPECT_EQ(message["reply_to"].toString(), "Club Desk <desk@club.example>");
        // Longer than 78 columns: folded between the two, each URL whole, never encoded.
        const QJsonArray raw = message["raw_list_unsubscribe"].toArray();
        ASSERT_EQ(raw.size(), 2);
        EXPECT_EQ(raw[0].toString(), "List-Unsubscribe: <" + rows[i].Link + ">,");
        EXPECT_EQ(raw[1].toString(), " <" + mailto + ">");
        const QStringList body = message["body"].toString().remove(u'\r').split(u'\n');
        EXPECT_TRUE(body.contains("Leave: " + rows[i].Link)) << body.join(u'|').toStdString();
        EXPECT_TRUE(body.contains("or write: " + mailto)) << body.join(u'|').toStdString();
    }
    EXPECT_EQ(AFound["added_rules"].toArray(), QJsonArray())
        << QJsonDocument(AFound).toJson().toStdString()
        << "SpamAssassin scores no rule it did not score without the fields";
}

TEST_F(ListHeadersDeliveryTest, EachMessageCarriesTheHeadersWithItsOwnLink)
{
    const TCvCommandResult with = Run(HeaderJob, HeaderBody);
    ASSERT_EQ(with.ExitStatus, 0) << with.Output.toStdString();
    const TCvCommandResult without = Run("", PlainBody);
    ASSERT_EQ(without.ExitStatus, 0) << without.Output.toStdString();
    ASSERT_EQ(FServer.StoredCount(), 4);
    ExpectListHeaders(Check({FServer.StoredPath(1), FServer.StoredPath(2)},
                            {FServer.StoredPath(3), FServer.StoredPath(4)}));
}

// Simple MAPI's records hold no such header lines: the route writes them all the same.
TEST_F(ListHeadersDeliveryTest, TheMailProgramRouteWritesTheSameHeaders)
{
    WriteMailProgramConfiguration();
    const TCvCommandResult with = Run(HeaderJob, HeaderBody, true);
    ASSERT_EQ(with.ExitStatus, 0) << with.Output.toStdString();
    const TCvCommandResult without = Run("", PlainBody, true);
    ASSERT_EQ(without.ExitStatus, 0) << without.Output.toStdString();
    ASSERT_EQ(FServer.StoredCount(), 4);
    ExpectListHeaders(Check({FServer.StoredPath(1), FServer.StoredPath(2)},
                            {FServer.StoredPath(3), FServer.StoredPath(4)}));
}

// Refused before anything is sent: the server sees no connection.
TEST_F(ListHeadersDeliveryTest, AnUnusableLinkOrReplyToIsRefusedBeforeTheRun)
{
    const struct {
        const char* Why;
        QByteArray Job;
        QString Says;
    } rows[] = {
        {"plain http", "unsubscribe_url=http://club.example/u\n",
         "The unsubscribe link must begin with https://: http://club.example/u"},
        {"no https once filled", "unsubscribe_url=https://{{email}}/u\n",
         "The unsubscribe link for Ann Example <ann+news@example.org> is not a valid URL: "
         "https://ann%2Bnews%40example.org/u"},
        {"a Reply-To like no sender would be", "reply_to=desk at club\n",
         "The Reply-To is not a valid e-mail address."},
        {"an unsubscribe address that is none", "unsubscribe_mail=leave@\n",
         "The unsubscribe address is not a valid e-mail address."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        const TCvCommandResult result = Run(row.Job, "Hello\n");
        EXPECT_EQ(result.ExitStatus, 1);
        EXPECT_TRUE(result.Output.contains(row.Says)) << result.Output.toStdString();
    }
    EXPECT_EQ(FServer.Record(), QStringList()) << "no connection was made";
    EXPECT_EQ(FServer.StoredCount(), 0);
}

} // namespace
