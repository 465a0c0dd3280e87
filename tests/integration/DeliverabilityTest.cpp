// Messages as large receivers and their readers see them. Every case of the table goes through
// the real writer on both delivery routes: corvelle-deliver under the case's locale, once to
// aiosmtpd over SMTP and once through the mail program (msmtp, which the tool's test build names
// in place of /usr/sbin/sendmail) to the same server. What the server stored is read by Python's
// email package (both policies), maildrop's reformime and mblaze's mshow, and scored by
// SpamAssassin (local tests) next to the same content written by Python's email package
// (check_delivered_messages.py).

#include "coders/CvMailbox.h"
#include "mailing/job/DeliveryAddresses.h"

#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

struct TFile {
    QString Name;
    QByteArray Bytes;
    QString Type; // the media type a reader must see
};

struct TMailbox {
    QString Name;
    QString Address;
};

struct TCase {
    const char* What;
    const char* Locale;
    QString Sender; // as typed in the Sender field
    TMailbox From;  // what "From" must say
    QString To;     // the recipient entry
    QList<TMailbox> Recipients;
    QString Subject;
    QString SubjectCharset; // of the subject's encoded-words; empty: plain text
    QString Body;
    QList<TFile> Files;
    bool ThroughTheMailProgram = true;
};

QString U(const char16_t* AText)
{
    return QString::fromUtf16(AText);
}

QByteArray BinaryBytes(int ALength)
{
    QByteArray bytes;
    for (int i = 0; i < ALength; ++i)
        bytes += char(i * 7 % 256);
    return bytes;
}

// The smallest PNG (one transparent pixel) and a PDF header: what the MIME-info database
// recognises by name and content.
QByteArray PngBytes()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhf"
                                  "DwAChwGA60e6kgAAAABJRU5ErkJggg==");
}

QByteArray PdfBytes()
{
    return "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

std::vector<TCase> Cases()
{
    const QString mixedSubject = U(u"Gr\u00fc\u00dfe \u041f\u0440\u0438\u0432\u0435\u0442 "
                                   u"\u4f60\u597d \u2014 Pr\u00fcfbericht");
    const QString mixedName = U(u"J\u00f6rg \u0418\u0432\u0430\u043d\u043e\u0432 \u5f20\u4f1f");
    const QString mixedBody = U(u"Gr\u00fc\u00dfe\n\u041f\u0440\u0438\u0432\u0435\u0442\n"
                                u"\u4f60\u597d\n");
    // German, Russian and Chinese text under ALocale.
    const auto mixed = [&](const char* ALocale, const QList<TFile>& AFiles) {
        return TCase{"German, Russian and Chinese text",
                     ALocale,
                     mixedName + " <joerg@example.org>",
                     {mixedName, "joerg@example.org"},
                     U(u"Bob M\u00fcller <bob@example.org>"),
                     {{U(u"Bob M\u00fcller"), "bob@example.org"}},
                     mixedSubject,
                     "UTF-8",
                     mixedBody,
                     AFiles};
    };
    return {
        {"a sender without a name and a body that ends with a line break",
         "C.UTF-8",
         "alice@example.com",
         {"", "alice@example.com"},
         "bob@example.org",
         {{"", "bob@example.org"}},
         "Plain subject",
         "",
         "a\nb\n",
         {}},
        mixed("ru_RU.UTF-8",
              {{U(u"Pr\u00fcfbericht \u041e\u0442\u0447\u0451\u0442 \u62a5\u544a.txt"),
                "Zeile eins\nzweite Zeile\n", "text/plain"}}),
        mixed("ja_JP.UTF-8",
              {{U(u"\u65e5\u672c\u8a9e Gr\u00f6\u00dfe.pdf"), PdfBytes(), "application/pdf"}}),
        mixed("zh_CN.UTF-8", {{U(u"\u56fe\u7247 Bild.png"), PngBytes(), "image/png"},
                              {"daten.qqq", BinaryBytes(1024), "application/octet-stream"}}),
        // Text that the locale's charset holds completely keeps it.
        {"Russian under a Russian locale",
         "ru_RU.UTF-8",
         U(u"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432 <ivan@example.org>"),
         {U(u"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432"), "ivan@example.org"},
         U(u"\u0411\u043e\u0440\u0438\u0441 <boris@example.org>"),
         {{U(u"\u0411\u043e\u0440\u0438\u0441"), "boris@example.org"}},
         U(u"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"),
         "KOI8-R",
         "a\nb\n",
         {}},
        {"Japanese under a Japanese locale",
         "ja_JP.UTF-8",
         U(u"\u5c71\u7530 \u592a\u90ce <taro@example.jp>"),
         {U(u"\u5c71\u7530 \u592a\u90ce"), "taro@example.jp"},
         U(u"\u82b1\u5b50 <hanako@example.jp>"),
         {{U(u"\u82b1\u5b50"), "hanako@example.jp"}},
         U(u"\u3053\u3093\u306b\u3061\u306f \u4e16\u754c"),
         "ISO-2022-JP",
         "a\nb\n",
         {}},
        {"Chinese under a Chinese locale",
         "zh_CN.UTF-8",
         U(u"\u5f20\u4f1f <wei@example.cn>"),
         {U(u"\u5f20\u4f1f"), "wei@example.cn"},
         U(u"\u674e\u5a1c <na@example.cn>"),
         {{U(u"\u674e\u5a1c"), "na@example.cn"}},
         U(u"\u4f60\u597d \u4e16\u754c"),
         "GB2312",
         "a\nb\n",
         {}},
        {"display names with double quotes and backslashes",
         "C.UTF-8",
         "\"O'Brien \\\"Danny\\\" \\\\o/\" <danny@example.org>",
         {"O'Brien \"Danny\" \\o/", "danny@example.org"},
         "\"Back\\\\slash \\\"Q\\\"\" <q@example.org>",
         {{"Back\\slash \"Q\"", "q@example.org"}},
         "Quotes and backslashes",
         "",
         "a\nb\n",
         {{"a-rather-long-file-name-that-does-not-fit-on-one-header-line-at-all.data",
           BinaryBytes(256), "application/octet-stream"}}},
        // msmtp reads a quoted local part as a phrase and sends only "@example.org": what the
        // mail program makes of an address is its own business.
        {"a quoted local part",
         "C.UTF-8",
         "alice@example.com",
         {"", "alice@example.com"},
         "\"john doe\"@example.org, carol@example.org",
         {{"", "\"john doe\"@example.org"}, {"", "carol@example.org"}},
         "Quoted local part",
         "",
         "a\nb\n",
         {},
         false},
    };
}

QByteArray Quoted(const QString& AText)
{
    return "'" + AText.toLocal8Bit() + "'";
}

// corvelle-deliver as built for the tests (its mail program is msmtp, not the system's) with
// AArguments, under ALocale (LANG and LC_ALL) and with AHome as HOME, where msmtp finds its
// configuration.
TCvCommandResult RunTool(const char* ALocale, const QString& AHome, const QStringList& AArguments)
{
    QByteArray command = QByteArray("LANG=") + ALocale + " LC_ALL=" + ALocale +
                         " LANGUAGE= " + "HOME=" + Quoted(AHome) +
                         " '" CORVELLE_DELIVER_TEST_MAIL_PROGRAM "'";
    for (const QString& argument : AArguments)
        command += ' ' + Quoted(argument);
    return CvRunCommand(command);
}

bool WriteFile(const QString& APath, const QByteArray& ABytes)
{
    QFile file(APath);
    return file.open(QIODevice::WriteOnly) && file.write(ABytes) == ABytes.size();
}

// The envelope of each transaction the server saw, in order: its MAIL FROM and RCPT TO lines.
QList<QStringList> Envelopes(const QStringList& ARecord)
{
    QList<QStringList> envelopes;
    for (const QString& line : ARecord) {
        if (line.startsWith("MAIL FROM:"))
            envelopes += QStringList{line};
        else if (line.startsWith("RCPT TO:") && !envelopes.isEmpty())
            envelopes.last() += line;
    }
    return envelopes;
}

// One delivered message: which case, which route, and what was found.
struct TDelivered {
    const TCase* Case;
    bool ThroughTheMailProgram;
    QString Path;
    QStringList Envelope;
    QJsonObject Found;
    std::string Trace() const
    {
        return std::string(Case->What) + " under " + Case->Locale +
               (ThroughTheMailProgram ? " (mail program)" : " (SMTP)");
    }
};

// Delivers every case of the table on both routes (the mail program's configuration in AHome)
// and reads what the server stored; ADD_FAILURE for what could not be delivered.
class TDeliveries {
public:
    TDeliveries(const std::vector<TCase>& ACases, const QString& AHome)
        : FHome(AHome), FServer(TDeliveryServerKind::Plain)
    {
        if (FServer.Port() == 0 || !WriteMailProgramConfiguration()) {
            ADD_FAILURE() << "no server or no mail program configuration";
            return;
        }
        for (size_t i = 0; i < ACases.size(); ++i)
            DeliverCase(ACases[i], FHome + QStringLiteral("/%1").arg(i));
        const QList<QStringList> envelopes = Envelopes(FServer.Record());
        if (envelopes.size() != qsizetype(FDelivered.size()) ||
            FServer.StoredCount() != int(FDelivered.size())) {
            ADD_FAILURE() << "the server did not see every delivery";
            FDelivered.clear();
            return;
        }
        QStringList paths;
        for (size_t i = 0; i < FDelivered.size(); ++i) {
            FDelivered[i].Path = FServer.StoredPath(int(i) + 1);
            FDelivered[i].Envelope = envelopes[qsizetype(i)];
            paths += FDelivered[i].Path;
        }
        const QJsonArray found = Check(paths);
        if (found.size() != qsizetype(FDelivered.size())) {
            ADD_FAILURE() << "check_delivered_messages.py read " << found.size() << " messages";
            FDelivered.clear();
            return;
        }
        for (size_t i = 0; i < FDelivered.size(); ++i)
            FDelivered[i].Found = found[qsizetype(i)].toObject();
    }

    const std::vector<TDelivered>& Delivered() const { return FDelivered; }

private:
    // msmtp's configuration names a sender of its own, so the server shows which one it used.
    bool WriteMailProgramConfiguration() const
    {
        const QString path = FHome + "/.msmtprc";
        return WriteFile(path, QStringLiteral("account default\nhost 127.0.0.1\nport %1\n"
                                              "from program-default@example.invalid\n"
                                              "tls off\nauth off\n")
                                   .arg(FServer.Port())
                                   .toUtf8()) &&
               QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void DeliverCase(const TCase& ACase, const QString& AFolder)
    {
        QDir().mkpath(AFolder);
        QString job =
            "sender=" + ACase.Sender + "\nsubject=" + ACase.Subject + "\nto=" + ACase.To + "\n";
        for (qsizetype i = 0; i < ACase.Files.size(); ++i) {
            const QString path = AFolder + u'/' + ACase.Files[i].Name;
            EXPECT_TRUE(WriteFile(path, ACase.Files[i].Bytes));
            job += QStringLiteral("attachment%1=%2\n").arg(i).arg(path);
        }
        EXPECT_TRUE(WriteFile(AFolder + "/job.txt", job.toUtf8()));
        EXPECT_TRUE(WriteFile(AFolder + "/body.txt", ACase.Body.toUtf8()));
        const QStringList common{"--job", AFolder + "/job.txt", "--body", AFolder + "/body.txt"};
        const QStringList smtp{"--host", "127.0.0.1", "--port", QString::number(FServer.Port())};
        for (const bool program : {false, true}) {
            if (program && !ACase.ThroughTheMailProgram)
                continue;
            const TCvCommandResult result = RunTool(
                ACase.Locale, FHome, (program ? QStringList{"--route", "mapi"} : smtp) + common);
            if (result.ExitStatus == 0)
                FDelivered.push_back({&ACase, program, {}, {}, {}});
            else
                ADD_FAILURE() << ACase.What << ": " << result.Output.toStdString();
        }
    }

    QJsonArray Check(const QStringList& APaths) const
    {
        const QString result = FHome + "/found.json";
        QByteArray command = CORVELLE_PYTHON " " +
                             Quoted(CvIntegrationFile("check_delivered_messages.py")) + ' ' +
                             Quoted(result);
        for (const QString& path : APaths)
            command += ' ' + Quoted(path);
        EXPECT_EQ(std::system(command.constData()), 0) << "check_delivered_messages.py failed";
        return QJsonDocument::fromJson(CvReadFile(result)).array();
    }

    QString FHome;
    TDeliveryTestServer FServer;
    std::vector<TDelivered> FDelivered;
};

QJsonArray Attachments(const TDelivered& AMessage, const char* AReader)
{
    const QJsonValue reader = AMessage.Found[QLatin1String(AReader)];
    return reader.isArray() ? reader.toArray() : reader[QStringLiteral("attachments")].toArray();
}

void ExpectAddressesSubjectAndBodyArriveAsTyped(const std::vector<TDelivered>& ADelivered)
{
    for (const TDelivered& message : ADelivered) {
        SCOPED_TRACE(message.Trace());
        const QJsonObject found = message.Found["default"].toObject();
        const QJsonArray from = found["from"].toArray();
        ASSERT_EQ(from.size(), 1);
        EXPECT_EQ(from[0]["name"].toString(), message.Case->From.Name);
        EXPECT_EQ(from[0]["address"].toString(), message.Case->From.Address);
        const QJsonArray to = found["to"].toArray();
        ASSERT_EQ(to.size(), message.Case->Recipients.size());
        for (qsizetype i = 0; i < to.size(); ++i) {
            EXPECT_EQ(to[i]["name"].toString(), message.Case->Recipients[i].Name);
            EXPECT_EQ(to[i]["address"].toString(), message.Case->Recipients[i].Address);
        }
        EXPECT_EQ(found["subject"].toString(), message.Case->Subject);
        EXPECT_EQ(message.Found["compat32"]["subject"].toString(), message.Case->Subject);
        const QString rawSubject = found["raw_subject"].toString();
        if (message.Case->SubjectCharset.isEmpty())
            EXPECT_EQ(rawSubject, message.Case->Subject);
        else
            EXPECT_TRUE(rawSubject.startsWith("=?" + message.Case->SubjectCharset + "?B?"))
                << rawSubject.toStdString();
        // "a\nb\n" arrives as two lines, not three.
        EXPECT_EQ(found["body"].toString(), message.Case->Body);
    }
}

// RFC 5322, 3.6.4: one Message-ID, "<id@domain>" in the sender's domain, different for every
// message; In-Reply-To only for replies.
void ExpectEveryMessageHasItsOwnMessageIdInTheSendersDomain(
    const std::vector<TDelivered>& ADelivered)
{
    QSet<QString> ids;
    for (const TDelivered& message : ADelivered) {
        SCOPED_TRACE(message.Trace());
        const QJsonObject found = message.Found["default"].toObject();
        const QString domain = message.Case->From.Address.section(u'@', -1);
        const QString id = found["message_id"].toString();
        EXPECT_TRUE(
            QRegularExpression("^<[0-9a-f]{32}@" + QRegularExpression::escape(domain) + ">$")
                .match(id)
                .hasMatch())
            << id.toStdString();
        EXPECT_EQ(found["message_ids"].toInt(), 1);
        EXPECT_FALSE(found["in_reply_to"].toBool());
        EXPECT_TRUE(found["date"].toBool());
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), qsizetype(ADelivered.size()));
}

// MAIL FROM carries the bare address (and, over SMTP, the size of what the server stored); the
// mail program was given it with -f, since its own configuration names another sender. Quoted
// local parts travel whole.
void ExpectTheEnvelopeCarriesTheBareAddresses(const std::vector<TDelivered>& ADelivered)
{
    for (const TDelivered& message : ADelivered) {
        SCOPED_TRACE(message.Trace());
        QStringList expected;
        const QString sender = message.Case->From.Address;
        if (message.ThroughTheMailProgram)
            expected += "MAIL FROM:<" + sender + u'>';
        else
            expected += "MAIL FROM: <" + sender +
                        "> SIZE=" + QString::number(CvReadFile(message.Path).size());
        for (const TMailbox& recipient : message.Case->Recipients)
            expected += "RCPT TO:<" + recipient.Address + u'>';
        EXPECT_EQ(message.Envelope, expected);
    }
}

// Each reader gets every attachment under its own name with its bytes; Python also sees the
// media type the name and content call for.
void ExpectEveryReaderGetsEachAttachmentsNameAndBytes(const std::vector<TDelivered>& ADelivered)
{
    for (const TDelivered& message : ADelivered) {
        for (const char* reader : {"default", "compat32", "reformime", "mshow"}) {
            SCOPED_TRACE(message.Trace() + ", " + reader);
            const QJsonArray found = Attachments(message, reader);
            ASSERT_EQ(found.size(), message.Case->Files.size());
            for (qsizetype i = 0; i < found.size(); ++i) {
                const TFile& file = message.Case->Files[i];
                EXPECT_EQ(found[i]["filename"].toString(), file.Name);
                EXPECT_EQ(QByteArray::fromBase64(found[i]["base64"].toString().toLatin1()),
                          file.Bytes);
                if (QLatin1String(reader) == QLatin1String("default")) {
                    EXPECT_EQ(found[i]["type"].toString(), file.Type);
                }
            }
        }
    }
}

// Python's policy.default finds no defect, except its notice about the encoded-words in the
// quoted "name" parameter, which older readers need.
void ExpectPythonFindsNoDefectButTheNoticeAboutTheNameParameter(
    const std::vector<TDelivered>& ADelivered)
{
    const QSet<QString> notice{"Content-Type: encoded word inside quoted string",
                               "Content-Type: missing trailing whitespace after encoded-word"};
    for (const TDelivered& message : ADelivered) {
        SCOPED_TRACE(message.Trace());
        for (const QJsonValue defect : message.Found["default"]["defects"].toArray())
            EXPECT_TRUE(notice.contains(defect.toString())) << defect.toString().toStdString();
    }
}

// The rules SpamAssassin fires on our message and not on the same content written by Python's
// email package: none.
void ExpectSpamAssassinFiresNoRuleThatPythonsOwnMessageAvoids(
    const std::vector<TDelivered>& ADelivered)
{
    for (const TDelivered& message : ADelivered) {
        SCOPED_TRACE(message.Trace());
        const QJsonObject spam = message.Found["spam"].toObject();
        EXPECT_FALSE(spam["python"].toArray().isEmpty()) << "SpamAssassin scored nothing";
        EXPECT_EQ(spam["ours_only"].toArray(), QJsonArray())
            << QJsonDocument(spam).toJson().toStdString();
    }
}

// The deliveries run once (SpamAssassin's start-up dominates, and each test program of its own
// would pay it again); every check then looks at all of them.
TEST(DeliverabilityTest, EveryCaseArrivesIntactForEveryReaderOnBothRoutes)
{
    ASSERT_TRUE(QFileInfo(QStringLiteral(CORVELLE_TEST_MAIL_PROGRAM)).isExecutable())
        << "needs msmtp (scripts/setup)";
    const std::vector<TCase> cases = Cases();
    QTemporaryDir home;
    const TDeliveries deliveries(cases, home.path());
    const std::vector<TDelivered>& delivered = deliveries.Delivered();
    qsizetype expected = 0;
    for (const TCase& c : cases)
        expected += c.ThroughTheMailProgram ? 2 : 1;
    ASSERT_EQ(qsizetype(delivered.size()), expected);
    const std::pair<const char*, void (*)(const std::vector<TDelivered>&)> checks[] = {
        {"addresses, subject and body", ExpectAddressesSubjectAndBodyArriveAsTyped},
        {"Message-ID", ExpectEveryMessageHasItsOwnMessageIdInTheSendersDomain},
        {"envelope", ExpectTheEnvelopeCarriesTheBareAddresses},
        {"attachments", ExpectEveryReaderGetsEachAttachmentsNameAndBytes},
        {"defects", ExpectPythonFindsNoDefectButTheNoticeAboutTheNameParameter},
        {"SpamAssassin", ExpectSpamAssassinFiresNoRuleThatPythonsOwnMessageAvoids},
    };
    for (const auto& [what, check] : checks) {
        SCOPED_TRACE(what);
        check(delivered);
    }
}

// An entry that is not a valid address is skipped with the reason, on both routes, before the
// server hears anything; a sender that is not one valid address (or none) before the run begins,
// with the window's words.
TEST(DeliverabilityRefusalTest, UnsafeAddressesAreRefusedBeforeConnecting)
{
    TDeliveryTestServer server(TDeliveryServerKind::Plain);
    ASSERT_NE(server.Port(), 0);
    QTemporaryDir dir;
    // A sample of tests/mailing's table, through the tool and up to the server's door.
    const struct {
        const char* Sender;
        const char* To;
        QString Reason;
    } cases[] = {
        // A run skips an entry that is no address, and says so.
        {"alice@example.com", "bob@example.org> NOTIFY=SUCCESS",
         "bob@example.org> NOTIFY=SUCCESS skipped. Not an e-mail address."},
        {"alice@example.com> SMTPUTF8", "bob@example.org", InvalidSenderMessage()},
        // No sender: the message would go out with the null sender, as a bounce does.
        {"", "bob@example.org", InvalidSenderMessage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.Sender, c.To).toStdString());
        const QString job = dir.filePath("job.txt");
        ASSERT_TRUE(WriteFile(job, QByteArray("sender=") + c.Sender + "\nto=" + c.To + "\n"));
        for (const QStringList& route :
             {QStringList{"--host", "127.0.0.1", "--port", QString::number(server.Port())},
              QStringList{"--route", "mapi"}}) {
            const TCvCommandResult result =
                RunTool("C.UTF-8", dir.path(), route + QStringList{"--job", job});
            EXPECT_EQ(result.ExitStatus, 1);
            EXPECT_TRUE(result.Output.contains(c.Reason)) << result.Output.toStdString();
        }
    }
    EXPECT_EQ(server.Record(), QStringList()) << "nothing reached the server";
}

} // namespace
