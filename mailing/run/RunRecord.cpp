#include "mailing/run/RunRecord.h"

#include "mailing/job/ListHeaders.h"
#include "mailing/text/CsvRecord.h"
#include "mailing/text/TextHelpers.h"
#include "platform/CvIniFile.h"
#include "platform/CvRegularFile.h"
#include "platform/CvTextFile.h"
#include "platform/CvUtf8Text.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

const QString JobFile = QStringLiteral("job.ini");
const QString RecipientsFile = QStringLiteral("recipients.csv");
const QString JobSection = QStringLiteral("job");
const QString RouteSection = QStringLiteral("route");

void WriteList(TCvIniFile& VFile, const QString& AName, const QStringList& AItems)
{
    VFile.WriteInteger(JobSection, AName + QStringLiteral("Count"), int(AItems.size()));
    for (qsizetype i = 0; i < AItems.size(); ++i)
        VFile.WriteString(JobSection, AName + IntToStrPadded(0, i), AItems[i]);
}

QStringList ReadList(const TCvIniFile& AFile, const QString& AName)
{
    const int count = std::min(AFile.ReadInteger(JobSection, AName + QStringLiteral("Count"), 0),
                               AFile.KeyCount(JobSection));
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << AFile.ReadString(JobSection, AName + IntToStrPadded(0, i), QString());
    return items;
}

const QString PasswordLogin = QStringLiteral("password");
const QString OAuthLogin = QStringLiteral("oauth2");

// How the route logs in, without any secret: the password, the client secret and the refresh
// token stay out of the folder.
void WriteLogin(TCvIniFile& VFile, const TSmtpSettings& ASmtp)
{
    VFile.WriteString(RouteSection, QStringLiteral("smtp_auth"),
                      ASmtp.Authentication == TSmtpAuthentication::OAuth2 ? OAuthLogin
                                                                          : PasswordLogin);
    const TOAuthSettings& oauth = ASmtp.OAuth;
    VFile.WriteString(RouteSection, QStringLiteral("oauth_provider"), oauth.Provider);
    VFile.WriteString(RouteSection, QStringLiteral("oauth_authorization_url"),
                      oauth.AuthorizationUrl);
    VFile.WriteString(RouteSection, QStringLiteral("oauth_token_url"), oauth.TokenUrl);
    VFile.WriteString(RouteSection, QStringLiteral("oauth_client_id"), oauth.ClientId);
    VFile.WriteString(RouteSection, QStringLiteral("oauth_scope"), oauth.Scope);
}

// Anything but "oauth2" is password login, what every older record means.
void ReadLogin(const TCvIniFile& AFile, TSmtpSettings& VSmtp)
{
    VSmtp.Authentication =
        AFile.ReadString(RouteSection, QStringLiteral("smtp_auth"), PasswordLogin) == OAuthLogin
            ? TSmtpAuthentication::OAuth2
            : TSmtpAuthentication::Password;
    TOAuthSettings& oauth = VSmtp.OAuth;
    oauth.Provider =
        AFile.ReadString(RouteSection, QStringLiteral("oauth_provider"), oauth.Provider);
    oauth.AuthorizationUrl =
        AFile.ReadString(RouteSection, QStringLiteral("oauth_authorization_url"), QString());
    oauth.TokenUrl = AFile.ReadString(RouteSection, QStringLiteral("oauth_token_url"), QString());
    oauth.ClientId = AFile.ReadString(RouteSection, QStringLiteral("oauth_client_id"), QString());
    oauth.Scope = AFile.ReadString(RouteSection, QStringLiteral("oauth_scope"), QString());
}

// A delay that is missing or no number reads as the default; a negative one as none.
int ReadDelay(const TCvIniFile& AFile)
{
    return std::max(
        0, AFile.ReadInteger(JobSection, QStringLiteral("delay"), RecordDefaultDelaySeconds));
}

const QString StartAtKey = QStringLiteral("start_at");

// ISO 8601 with the offset it was given in, so that the record reads the same moment whatever
// the time zone at the next start; empty for none.
QString StartAtText(const QDateTime& AStartAt)
{
    return AStartAt.isValid()
               ? AStartAt.toOffsetFromUtc(AStartAt.offsetFromUtc()).toString(Qt::ISODate)
               : QString();
}

// Missing (an older record), empty or of another form: none.
QDateTime ReadStartAt(const TCvIniFile& AFile)
{
    const QString text = AFile.ReadString(JobSection, StartAtKey, QString());
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate);
}

void WriteJob(const QString& AFolder, const TRunRecord& ARecord)
{
    TCvIniFile file(QDir(AFolder).filePath(JobFile));
    file.WriteString(JobSection, QStringLiteral("sender"),
                     ARecord.Mail.Value(QStringLiteral("sender")));
    file.WriteString(JobSection, QStringLiteral("subject"),
                     ARecord.Mail.Value(QStringLiteral("subject")));
    // Reply-To and the unsubscribe targets; a record from before has none.
    for (const QString& name : CvListHeaderNames())
        file.WriteString(JobSection, name, ARecord.Mail.Value(name));
    WriteList(file, QStringLiteral("body"), ARecord.Body);
    // Empty for plain text; a record from before has none and is plain text.
    file.WriteString(JobSection, QStringLiteral("format"),
                     ARecord.Mail.Value(QStringLiteral("format")));
    // The HTML file's folder, so that a resumed run reads relative paths alike; empty before.
    file.WriteString(JobSection, QStringLiteral("html_folder"),
                     ARecord.Mail.Value(QStringLiteral("html_folder")));
    WriteList(file, QStringLiteral("attachment"), ARecord.Mail.Attachments());
    file.WriteInteger(JobSection, QStringLiteral("delay"), ARecord.DelaySeconds);
    file.WriteString(JobSection, StartAtKey, StartAtText(ARecord.StartAt));
    const TRouteSettings& route = ARecord.Route;
    file.WriteBool(RouteSection, QStringLiteral("use_mapi"), route.UseMapi);
    file.WriteString(RouteSection, QStringLiteral("smtp_host"), route.Smtp.Host);
    file.WriteInteger(RouteSection, QStringLiteral("smtp_port"), route.Smtp.Port);
    file.WriteString(RouteSection, QStringLiteral("smtp_user"), route.Smtp.Username);
    file.WriteBool(RouteSection, QStringLiteral("smtp_explicit_tls"), route.Smtp.ExplicitTLS);
    file.WriteBool(RouteSection, QStringLiteral("smtp_reuse_connection"),
                   route.Smtp.ReuseConnection);
    file.WriteInteger(RouteSection, QStringLiteral("smtp_messages_per_connection"),
                      route.Smtp.MessagesPerConnection);
    WriteLogin(file, route.Smtp);
    file.UpdateFile();
}

[[noreturn]] void Unreadable(const QString& AName, const QString& AWhy)
{
    throw ECvFileError(AName + u' ' + AWhy);
}

// Every writer of the record wrote these, lists whole; a file without them was cut or emptied.
void CheckJobComplete(const TCvIniFile& AFile)
{
    for (const char* key : {"sender", "subject", "bodyCount", "attachmentCount"})
        if (!AFile.HasKey(JobSection, QLatin1String(key)))
            Unreadable(JobFile, QStringLiteral("is incomplete (no %1)").arg(QLatin1String(key)));
    if (!AFile.HasKey(RouteSection, QStringLiteral("use_mapi")))
        Unreadable(JobFile, QStringLiteral("is incomplete (no use_mapi)"));
    for (const QString& list : {QStringLiteral("body"), QStringLiteral("attachment")}) {
        const int count = AFile.ReadInteger(JobSection, list + QStringLiteral("Count"), -1);
        if (count < 0)
            Unreadable(JobFile, QStringLiteral("is damaged (%1Count)").arg(list));
        for (int i = 0; i < count; ++i)
            if (!AFile.HasKey(JobSection, list + IntToStrPadded(0, i)))
                Unreadable(JobFile, QStringLiteral("is incomplete (no %1%2)").arg(list).arg(i));
    }
}

void ReadJob(const QString& AFolder, TRunRecord& VRecord)
{
    if (CvReadRunFile(AFolder, JobFile).trimmed().isEmpty())
        Unreadable(JobFile, QStringLiteral("is empty"));
    const TCvIniFile file(QDir(AFolder).filePath(JobFile));
    CheckJobComplete(file);
    VRecord.Mail.SetValue(QStringLiteral("sender"),
                          file.ReadString(JobSection, QStringLiteral("sender"), QString()));
    VRecord.Mail.SetValue(QStringLiteral("subject"),
                          file.ReadString(JobSection, QStringLiteral("subject"), QString()));
    for (const QString& name : CvListHeaderNames())
        VRecord.Mail.SetValue(name, file.ReadString(JobSection, name, QString()));
    VRecord.Body = ReadList(file, QStringLiteral("body"));
    VRecord.Mail.SetValue(QStringLiteral("format"),
                          file.ReadString(JobSection, QStringLiteral("format"), QString()));
    VRecord.Mail.SetValue(QStringLiteral("html_folder"),
                          file.ReadString(JobSection, QStringLiteral("html_folder"), QString()));
    VRecord.DelaySeconds = ReadDelay(file);
    VRecord.StartAt = ReadStartAt(file);
    const QStringList attachments = ReadList(file, QStringLiteral("attachment"));
    for (qsizetype i = 0; i < attachments.size(); ++i)
        VRecord.Mail.SetValue(QStringLiteral("attachment") + IntToStrPadded(0, i), attachments[i]);
    TRouteSettings& route = VRecord.Route;
    route.UseMapi = file.ReadBool(RouteSection, QStringLiteral("use_mapi"), false);
    route.Smtp.Host = file.ReadString(RouteSection, QStringLiteral("smtp_host"), QString());
    route.Smtp.Port =
        SmtpPortOrZero(file.ReadString(RouteSection, QStringLiteral("smtp_port"), QString()));
    route.Smtp.Username = file.ReadString(RouteSection, QStringLiteral("smtp_user"), QString());
    route.Smtp.ExplicitTLS = file.ReadBool(RouteSection, QStringLiteral("smtp_explicit_tls"), true);
    // An older record has neither: the defaults.
    route.Smtp.ReuseConnection = file.ReadBool(
        RouteSection, QStringLiteral("smtp_reuse_connection"), route.Smtp.ReuseConnection);
    route.Smtp.MessagesPerConnection = CvMessagesPerConnection(
        file.ReadInteger(RouteSection, QStringLiteral("smtp_messages_per_connection"),
                         route.Smtp.MessagesPerConnection));
    ReadLogin(file, route.Smtp);
}

const QString EntryColumn = QStringLiteral("entry");

// The header and the records of a list with fields; one field per record without them.
QByteArray RecipientsText(const TRunRecord& ARecord)
{
    QString text;
    const bool fields = !ARecord.Columns.isEmpty();
    if (fields)
        text += CvCsvRecord(QStringList{EntryColumn} + ARecord.Columns);
    for (qsizetype i = 0; i < ARecord.Recipients.size(); ++i) {
        QStringList record{ARecord.Recipients[i]};
        if (fields) {
            QStringList values = ARecord.Fields.value(i);
            values.resize(ARecord.Columns.size());
            record += values;
        }
        text += CvCsvRecord(record);
    }
    return text.toUtf8();
}

void WriteRecipients(const QString& AFolder, const TRunRecord& ARecord)
{
    QSaveFile file(QDir(AFolder).filePath(RecipientsFile));
    if (!file.open(QIODevice::WriteOnly))
        throw ECvFileError(QStringLiteral("Cannot write file \"%1\". %2")
                               .arg(file.fileName(), file.errorString()));
    file.write(RecipientsText(ARecord));
    if (!file.commit())
        throw ECvFileError(QStringLiteral("Cannot write file \"%1\". %2")
                               .arg(file.fileName(), file.errorString()));
}

// Every record was written with its line break: a list without one at its end was cut short.
// A first record of more than one field is the header of a list with fields (a list without
// them has one field per record); every record after it has as many fields as it.
void ReadRecipients(const QString& AFolder, TRunRecord& VRecord)
{
    const QString text = CvUtf8Text(CvReadRunFile(AFolder, RecipientsFile));
    qsizetype width = 1;
    for (qsizetype at = 0; at < text.size();) {
        const TCsvRecordRead read = CvParseCsvRecord(text, at);
        if (!read.Whole)
            Unreadable(RecipientsFile, QStringLiteral("is cut short"));
        const bool first = at == 0;
        at = read.End;
        if (first && read.Fields.size() > 1) {
            if (read.Fields.first() != EntryColumn)
                Unreadable(RecipientsFile, QStringLiteral("is damaged (its header)"));
            VRecord.Columns = read.Fields.mid(1);
            width = read.Fields.size();
            continue;
        }
        if (read.Fields.size() != width)
            Unreadable(RecipientsFile,
                       QStringLiteral("is damaged (record %1)").arg(VRecord.Recipients.size() + 1));
        VRecord.Recipients << read.Fields.value(0);
        if (width > 1)
            VRecord.Fields << read.Fields.mid(1);
    }
}

} // namespace

void CvWriteRunRecord(const QString& AFolder, const TRunRecord& ARecord)
{
    WriteJob(AFolder, ARecord);
    WriteRecipients(AFolder, ARecord);
}

void CvRecordStartAt(const QString& AFolder, const QDateTime& AStartAt)
{
    TCvIniFile file(QDir(AFolder).filePath(JobFile));
    const QString text = StartAtText(AStartAt);
    if (file.ReadString(JobSection, StartAtKey, QString()) == text)
        return;
    file.WriteString(JobSection, StartAtKey, text);
    file.UpdateFile();
}

TRunRecord CvReadRunRecord(const QString& AFolder)
{
    TRunRecord record;
    ReadJob(AFolder, record);
    ReadRecipients(AFolder, record);
    return record;
}

QByteArray CvReadRunFile(const QString& AFolder, const QString& AName)
{
    TCvRegularFile file = CvReadRegularFile(QDir(AFolder).filePath(AName), RunFileMaxSize);
    if (file.Result != TCvRegularFileResult::Read)
        Unreadable(AName, CvRegularFileProblem(file, RunFileMaxSize));
    return std::move(file.Bytes);
}
