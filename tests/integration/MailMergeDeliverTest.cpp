// Mail merge end to end: corvelle-deliver over a CSV list (a byte-order mark, semicolons, quoted
// fields with commas and line breaks, names in other scripts) against aiosmtpd, each message
// read back by Python's email package: every recipient gets exactly their subject, body and
// certificate file; a row whose file is missing fails with the reason while the others go out;
// a placeholder that names no column is refused before any connection.

#include "CvMessageDescription.h"
#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct TRecipient {
    QString Address;
    QString Name;
    QString Company;
    QString Certificate; // the file name the list gives
};

// The rows of the list; the last one's certificate does not exist.
const QList<TRecipient> Rows = {
    {"joerg@example.org", "J\u00f6rg M\u00fcller", "M\u00fcller, Schmidt & Co.", "joerg.pdf"},
    {"anna@example.org", "\u0410\u043d\u043d\u0430 \u041f\u0435\u0442\u0440\u043e\u0432\u0430", "",
     "anna.pdf"},
    {"li@example.org", "\u674e\u5c0f\u9f99", "First line\nsecond; line", "li.pdf"},
    {"siobhan@example.org", "O'Brien, Siobh\u00e1n", "Acme", "missing.pdf"},
};

// One field of a semicolon-separated record: quoted when it holds a delimiter, a quote or a
// line break, as RFC 4180 quotes.
QString Field(const QString& AValue)
{
    if (!AValue.contains(u';') && !AValue.contains(u',') && !AValue.contains(u'"') &&
        !AValue.contains(u'\n'))
        return AValue;
    return u'"' + QString(AValue).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

const QString Body = QStringLiteral("Dear {{Name}},\n"
                                    "{{#Company}}\n"
                                    "your company: {{Company}}.\n"
                                    "{{/Company}}\n"
                                    "{{^Company}}\n"
                                    "no company on file.\n"
                                    "{{/Company}}\n"
                                    "Regards\n");

QString ExpectedBody(const TRecipient& ARow)
{
    return "Dear " + ARow.Name + ",\n" +
           (ARow.Company.isEmpty() ? QStringLiteral("no company on file.\n")
                                   : "your company: " + ARow.Company + ".\n") +
           "Regards\n";
}

class MailMergeDeliverTest : public ::testing::Test {
protected:
    MailMergeDeliverTest()
    {
        QDir().mkpath(Path("certs"));
        QByteArray csv = "\xEF\xBB\xBF";
        csv += "Name;Email;Company;Certificate\r\n";
        for (const TRecipient& row : Rows)
            csv += (QStringList{Field(row.Name), row.Address, Field(row.Company), row.Certificate}
                        .join(u';') +
                    "\r\n")
                       .toUtf8();
        Write("list.csv", csv);
        for (int i = 0; i + 1 < Rows.size(); ++i)
            Write("certs/" + Rows[i].Certificate, Certificate(i));
        Write("body.txt", Body.toUtf8());
    }

    // A file of bytes of every value, different for each recipient.
    static QByteArray Certificate(int AIndex)
    {
        QByteArray bytes = "%PDF-1.4 certificate " + QByteArray::number(AIndex) + "\n";
        for (int i = 0; i < 3000; ++i)
            bytes += char((i * 7 + AIndex * 31) & 0xFF);
        return bytes;
    }
    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    void Write(const QString& AName, const QByteArray& ABytes) const
    {
        QFile file(Path(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
    }
    void WriteJob(const QString& ASubject) const
    {
        Write("job.txt", ("sender=Certificates <certificates@example.org>\nsubject=" + ASubject +
                          "\nattachment0=" + Path("certs") + "/{{Certificate}}\n")
                             .toUtf8());
    }
    // corvelle-deliver over the list; its exit status and the lines it printed.
    TCvCommandResult RunTool() const
    {
        QByteArray command = "'" CORVELLE_DELIVER "'";
        for (const QString& argument :
             {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
              QString::number(FServer.Port()), QStringLiteral("--job"), Path("job.txt"),
              QStringLiteral("--body"), Path("body.txt"), QStringLiteral("--recipients"),
              Path("list.csv"), QStringLiteral("--journal"), Path("runs")})
            command += " '" + argument.toLocal8Bit() + "'";
        return CvRunCommand(command);
    }

    QTemporaryDir FDir;
    TDeliveryTestServer FServer{TDeliveryServerKind::Plain};
};

TEST_F(MailMergeDeliverTest, EachRecipientGetsTheirOwnSubjectBodyAndFile)
{
    ASSERT_NE(FServer.Port(), 0);
    WriteJob("Your certificate, {{Name}}");
    const TCvCommandResult result = RunTool();
    EXPECT_EQ(result.ExitStatus, 1) << "one recipient did not get it";
    const QString missing = Path("certs/missing.pdf");
    EXPECT_TRUE(result.Output.contains(
        "\"O'Brien, Siobh\u00e1n\" <siobhan@example.org> failed. Attachment not found: " + missing +
        "\n"))
        << result.Output.toStdString();
    EXPECT_TRUE(result.Output.contains("3 / 4 was sent.")) << result.Output.toStdString();

    ASSERT_EQ(FServer.StoredCount(), 3) << "the others went out";
    for (int i = 0; i < 3; ++i) {
        const TRecipient& row = Rows[i];
        SCOPED_TRACE(row.Address.toStdString());
        const QJsonObject message = CvDescribeMessage(FServer.StoredPath(i + 1));
        EXPECT_EQ(message["to"].toString(), row.Name + " <" + row.Address + ">");
        EXPECT_EQ(message["subject"].toString(), "Your certificate, " + row.Name);
        EXPECT_EQ(message["body"].toString(), ExpectedBody(row));
        ASSERT_EQ(message["attachments"].toArray().size(), 1);
        EXPECT_EQ(message["attachments"][0]["filename"].toString(), row.Certificate);
        EXPECT_EQ(CvDescribedAttachment(message, 0), Certificate(i)) << "byte for byte";
        EXPECT_EQ(message["defects"].toArray().size(), 0);
    }
    EXPECT_EQ(FServer.Record().filter("RCPT TO:").size(), 3);
    EXPECT_FALSE(FServer.Record().join(u'\n').contains("siobhan"));
}

// A wrong folder in the attachment's path fails every recipient alike: after five in a row the
// tool stops (status 3) instead of running through the whole list.
TEST_F(MailMergeDeliverTest, FiveRecipientsInARowWithoutTheirFileStopTheTool)
{
    ASSERT_NE(FServer.Port(), 0);
    QByteArray csv = "Email,Certificate\r\n";
    for (int i = 1; i <= 7; ++i)
        csv += "r" + QByteArray::number(i) + "@example.org,r" + QByteArray::number(i) + ".pdf\r\n";
    Write("list.csv", csv);
    Write("body.txt", "Your certificate is attached.\n");
    Write("job.txt", ("sender=certificates@example.org\nsubject=Certificate\nattachment0=" +
                      Path("wrong-folder") + "/{{Certificate}}\n")
                         .toUtf8());
    const TCvCommandResult result = RunTool();
    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_EQ(result.Output.count(" failed. Attachment not found: "), 5);
    EXPECT_TRUE(result.Output.contains(
        "> Paused: The attachment files of 5 recipients in a row were not found.\n"))
        << result.Output.toStdString();
    EXPECT_TRUE(result.Output.contains("> 0 / 7 was sent.\n"));
    EXPECT_EQ(FServer.Record(), QStringList()) << "no connection for a message without its file";
}

// Nothing can be filled from a column that is not there: the tool says why, and the server never
// hears from it.
TEST_F(MailMergeDeliverTest, APlaceholderWithoutItsColumnIsRefusedBeforeAnyConnection)
{
    ASSERT_NE(FServer.Port(), 0);
    const struct {
        const char* Subject;
        const char* Said; // the mail merge's reason (MailMerge.h)
    } rows[] = {
        {"Your certificate, {{Title}} {{Name}}",
         "The subject uses the field \"{{Title}}\", but the recipient list has no column "
         "\"Title\" (its columns: Name, Email, Company, Certificate)."},
        {"{{#Name}}Unclosed",
         "The subject cannot be used as a template: Unclosed section \"Name\" at 0."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Subject);
        WriteJob(QString::fromUtf8(row.Subject));
        const TCvCommandResult result = RunTool();
        EXPECT_EQ(result.ExitStatus, 1);
        EXPECT_TRUE(result.Output.startsWith("corvelle-deliver: " + QString::fromUtf8(row.Said) +
                                             "\nusage: corvelle-deliver"))
            << result.Output.toStdString();
    }
    EXPECT_EQ(FServer.Record(), QStringList()) << "no connection";
    EXPECT_EQ(FServer.StoredCount(), 0);
    EXPECT_FALSE(QDir(Path("runs")).exists()) << "no run was recorded";
}

} // namespace
