// Reply-To, the unsubscribe fields, the body format and the HTML file's folder survive every
// place an e-mail is kept: the settings file, an e-mail template and a run's record (one from
// before reads as empty); the job carries them all, and the message the header lines.

#include "mailing/job/JobMessage.h"
#include "mailing/job/ListHeaders.h"
#include "mailing/job/TemplateFile.h"
#include "mailing/run/RunRecord.h"
#include "mailing/session/MailingSession.h"
#include "mailing/settings/SettingsFile.h"
#include "message/CvMessage.h"
#include "platform/CvIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString ReplyTo = QStringLiteral("Club Desk <desk@club.example>");
const QString Mail = QStringLiteral("leave@club.example");
const QString Url = QStringLiteral("https://club.example/u?e={{email}}");
// A folder name with what the files' own syntax uses ("=", a non-ASCII letter, a space).
const QString HtmlFolder = QString::fromUtf8("/home/ann/Newsletter März/a=b");

void Fill(TMailingSession& VSession)
{
    VSession.SetSender(QStringLiteral("news@club.example"));
    VSession.SetListHeader(ListHeaderNames::ReplyTo, ReplyTo);
    VSession.SetListHeader(ListHeaderNames::UnsubscribeMail, Mail);
    VSession.SetListHeader(ListHeaderNames::UnsubscribeUrl, Url);
    VSession.SetBodyFormat(TBodyFormat::Html);
    VSession.SetHtmlFolder(HtmlFolder);
}

QStringList Fields(const TMailingSession& ASession)
{
    QStringList fields;
    for (const QString& name : CvListHeaderNames())
        fields << ASession.ListHeader(name);
    return fields << CvBodyFormatName(ASession.BodyFormat()) << ASession.HtmlFolder();
}

const QStringList Expected{ReplyTo, Mail, Url, "html", HtmlFolder};

// What the session puts into the job that runs, previews, test sends and dry runs are built
// from (and MailMerge copies for each recipient).
TEST(ListHeadersKeptTest, TheJobCarriesThem)
{
    TMailingSession session;
    Fill(session);
    const TMailJob job = session.MailJob();
    QStringList values;
    for (const QString& name : CvListHeaderNames() + QStringList{"format", "html_folder"})
        values << job.Value(name);
    EXPECT_EQ(values, Expected);
    session.ClearEMail();
    EXPECT_EQ(session.MailJob().Value("html_folder"), "") << "cleared with the e-mail";
}

TEST(ListHeadersKeptTest, TheSettingsFileKeepsThem)
{
    QTemporaryDir dir;
    TMailingSession session;
    Fill(session);
    TMainSettings settings;
    session.WriteTo(settings);
    {
        TCvIniFile file(dir.filePath("settings.ini"));
        WriteMainSettingsWithoutSecrets(file, settings, false);
        file.UpdateFile();
    }
    TMainSettings read;
    ReadMainSettings(TCvIniFile(dir.filePath("settings.ini")), read);
    TMailingSession restored;
    restored.ReadFrom(read);
    EXPECT_EQ(Fields(restored), Expected);
}

TEST(ListHeadersKeptTest, ARunRecordKeepsThemAndAnOlderOneHasNone)
{
    QTemporaryDir dir;
    TMailingSession session;
    Fill(session);
    TRunRecord record;
    record.Mail = session.MailJob();
    record.Recipients = {QStringLiteral("a@example.org")};
    CvWriteRunRecord(dir.path(), record);
    TMailingSession restored;
    restored.ReadFrom(CvReadRunRecord(dir.path()));
    EXPECT_EQ(Fields(restored), Expected);

    // Written before the record kept the folder: no such key.
    QFile job(dir.filePath("job.ini"));
    ASSERT_TRUE(job.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = job.readAll().split('\n');
    job.close();
    const qsizetype removed =
        lines.removeIf([](const QByteArray& ALine) { return ALine.startsWith("html_folder="); });
    ASSERT_EQ(removed, 1);
    ASSERT_TRUE(job.open(QIODevice::WriteOnly | QIODevice::Truncate));
    job.write(lines.join('\n'));
    job.close();
    restored.ReadFrom(CvReadRunRecord(dir.path()));
    EXPECT_EQ(restored.HtmlFolder(), "");
    EXPECT_EQ(restored.BodyFormat(), TBodyFormat::Html);
}

TEST(ListHeadersKeptTest, ATemplateKeepsThemAndOneWithoutThemReadsAsBefore)
{
    TEMailTemplate composed;
    composed.Sender = QStringLiteral("news@club.example");
    composed.Subject = QStringLiteral("News");
    composed.Body = QStringLiteral("Hello");
    EXPECT_EQ(TemplateFileLines(composed),
              QStringList({"sender=news@club.example", "subject=News", "body=SGVsbG8"}))
        << "no lines when not set";
    for (const QString& name : CvListHeaderNames())
        composed.ListHeaders.SetValue(name, Expected[CvListHeaderNames().indexOf(name)]);
    composed.Format = TBodyFormat::Html;
    composed.HtmlFolder = HtmlFolder;
    const QStringList lines = TemplateFileLines(composed);
    EXPECT_TRUE(lines.contains("html_folder=" + QString::fromLatin1(HtmlFolder.toUtf8().toBase64(
                                                    QByteArray::OmitTrailingEquals))))
        << "base64 of its UTF-8, as the attachment paths";
    const TEMailTemplate read = TemplateFromLines(lines);
    for (const QString& name : CvListHeaderNames())
        EXPECT_EQ(read.ListHeaders.Value(name), composed.ListHeaders.Value(name));
    EXPECT_EQ(read.Format, TBodyFormat::Html);
    EXPECT_EQ(read.HtmlFolder, HtmlFolder);
    EXPECT_EQ(read.Body, "Hello") << "the other lines are as before";
}

// Rows: what the job holds, and the header lines the message gets (after Date and Message-ID).
TEST(ListHeadersKeptTest, TheMessageCarriesTheLines)
{
    const struct {
        const char* Why;
        QStringList Job; // reply_to, unsubscribe_mail, unsubscribe_url
        QStringList Lines;
    } rows[] = {
        {"none set", {"", "", ""}, {}},
        {"the address alone: no Post line (RFC 8058 needs https)",
         {"", "leave@club.example", ""},
         {"List-Unsubscribe: <mailto:leave@club.example?subject=unsubscribe>"}},
        {"a short link alone stays on one line",
         {"", "", "https://a.example/u"},
         {"List-Unsubscribe: <https://a.example/u>",
          "List-Unsubscribe-Post: List-Unsubscribe=One-Click"}},
        {"a non-ASCII link is percent-encoded, never an encoded-word",
         {"", "", "https://a.example/\u00fc"},
         {"List-Unsubscribe: <https://a.example/%C3%BC>",
          "List-Unsubscribe-Post: List-Unsubscribe=One-Click"}},
        {"Reply-To with a name", {"Desk <d@club.example>", "", ""}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        TMailJob job;
        job.SetValue(QStringLiteral("sender"), QStringLiteral("news@club.example"));
        job.SetValue(QStringLiteral("to"), QStringLiteral("a@example.org"));
        for (int i = 0; i < 3; ++i)
            job.SetValue(CvListHeaderNames()[i], row.Job[i]);
        TCvMessage message;
        CvFillMessage(job, {QStringLiteral("Hello")}, message);
        message.GenerateHeader();
        const TCvHeaderList& headers = message.LastGeneratedHeaders();
        // A display name is written quoted, as in "From".
        const QString replyTo = row.Job[0].isEmpty() ? QString() : "\"Desk\" <d@club.example>";
        EXPECT_EQ(headers.Values(QStringLiteral("Reply-To")), replyTo);
        QStringList lines;
        for (const QString& line : headers.Lines())
            if (line.startsWith(QStringLiteral("List-")))
                lines << line;
        EXPECT_EQ(lines, row.Lines);
    }
}

} // namespace
