#include "mailing/settings/SettingsFile.h"

#include "mailing/job/ListHeaders.h"
#include "mailing/text/CsvRecord.h"
#include "mailing/text/TextHelpers.h"
#include "platform/CvException.h"
#include "platform/CvIniFile.h"
#include "platform/CvKeyring.h"
#include "platform/CvProtectedStorage.h"
#include "platform/CvSecretStore.h"

#include <algorithm>
#include <charconv>

namespace {

const QString WindowSection = QStringLiteral("f_main");
const QString EMailSection = QStringLiteral("eMail");
const QString SettingsSection = QStringLiteral("settings");

// "body0", "body1", ...: each name made in the same buffer, as lists have up to millions of
// entries.
class TNumberedKey {
public:
    explicit TNumberedKey(const QString& ABaseName) : FKey(ABaseName), FBaseLength(ABaseName.size())
    {
    }
    const QString& operator()(qsizetype ANumber)
    {
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, ANumber).ptr;
        FKey.truncate(FBaseLength);
        FKey.append(QLatin1String(digits, end - digits));
        return FKey;
    }

private:
    QString FKey;
    qsizetype FBaseLength;
};

// A count is read as stored, but never beyond the number of keys the section holds: a damaged
// or hand-made count of millions would otherwise stall every start (a saved list has all its
// keys, so it always fits).
// AEach(I, value) for each item, in order; returns the count read.
template <typename F> int ReadItems(const TCvIniFile& AFile, const QString& ABaseName, F AEach)
{
    const int Count =
        std::min(AFile.ReadInteger(EMailSection, ABaseName + QStringLiteral("Count"), 0),
                 AFile.KeyCount(EMailSection));
    TNumberedKey Key(ABaseName);
    for (int I = 0; I < Count; ++I)
        AEach(I, AFile.ReadString(EMailSection, Key(I), QString()));
    return std::max(Count, 0);
}

QStringList ReadList(const TCvIniFile& AFile, const QString& ABaseName)
{
    QStringList Result;
    ReadItems(AFile, ABaseName, [&](int, QString AValue) { Result << std::move(AValue); });
    return Result;
}

// AItem(I): the value of item I, made as it is written (a long list is not made twice).
template <typename F>
void WriteItems(TCvIniFile& VFile, const QString& ABaseName, qsizetype ACount, F AItem)
{
    VFile.WriteInteger(EMailSection, ABaseName + QStringLiteral("Count"), static_cast<int>(ACount));
    TNumberedKey Key(ABaseName);
    for (qsizetype I = 0; I < ACount; ++I)
        VFile.WriteString(EMailSection, Key(I), AItem(I));
}

void WriteList(TCvIniFile& VFile, const QString& ABaseName, const QStringList& AItems)
{
    WriteItems(VFile, ABaseName, AItems.size(), [&](qsizetype I) { return AItems[I]; });
}

// A CSV record on one line of the file: backslash, CR and LF escaped.
QString OneLineRecord(const QStringList& AFields)
{
    QString Record = CvCsvRecord(AFields);
    Record.chop(2); // its CR LF
    if (!Record.contains(u'\\') && !Record.contains(u'\r') && !Record.contains(u'\n'))
        return Record;
    return Record.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"));
}

QStringList ReadOneLineRecord(const QString& ALine)
{
    if (!ALine.contains(u'\\'))
        return CvParseCsvRecord(ALine, 0).Fields;
    QString Record;
    Record.reserve(ALine.size());
    qsizetype From = 0;
    for (qsizetype At = 0; (At = ALine.indexOf(u'\\', From)) >= 0 && At + 1 < ALine.size();
         From = At + 2) {
        Record += QStringView(ALine).sliced(From, At - From);
        const QChar Escaped = ALine[At + 1];
        Record += Escaped == u'r' ? QChar(u'\r') : Escaped == u'n' ? QChar(u'\n') : Escaped;
    }
    Record += QStringView(ALine).sliced(From);
    return CvParseCsvRecord(Record, 0).Fields;
}

const QString EntryColumn = QStringLiteral("entry");

// As the file keeps a written value: each CR and LF a blank (TCvIniFile).
QString AsWritten(QString AValue)
{
    return AValue.replace(u'\r', u' ').replace(u'\n', u' ');
}

void WriteRecipientFields(TCvIniFile& VFile, const TMainSettings& ASettings)
{
    const bool WithFields = !ASettings.RecipientColumns.isEmpty();
    VFile.WriteString(EMailSection, QStringLiteral("recipientColumns"),
                      WithFields
                          ? OneLineRecord(QStringList{EntryColumn} + ASettings.RecipientColumns)
                          : QString());
    WriteItems(VFile, QStringLiteral("recipientFields"),
               WithFields ? ASettings.Recipients.size() : 0, [&](qsizetype I) {
                   return OneLineRecord(QStringList{ASettings.Recipients[I]} +
                                        ASettings.RecipientFields.value(I));
               });
}

// After the recipients: each record is taken only for the recipient it names.
void ReadRecipientFields(const TCvIniFile& AFile, TMainSettings& VSettings)
{
    VSettings.RecipientColumns.clear();
    VSettings.RecipientFields.clear();
    QStringList Columns = ReadOneLineRecord(
        AFile.ReadString(EMailSection, QStringLiteral("recipientColumns"), QString()));
    if (Columns.size() < 2 || Columns.front() != EntryColumn)
        return;
    Columns.removeFirst();
    QList<QStringList> Fields(VSettings.Recipients.size());
    ReadItems(AFile, QStringLiteral("recipientFields"), [&](int I, const QString& ALine) {
        if (I >= Fields.size())
            return;
        QStringList Record = ReadOneLineRecord(ALine);
        if (AsWritten(Record.front()) != VSettings.Recipients[I])
            return;
        Record.removeFirst();
        Record.resize(std::min(Record.size(), Columns.size()));
        Fields[I] = std::move(Record);
    });
    VSettings.RecipientColumns = std::move(Columns);
    VSettings.RecipientFields = std::move(Fields);
}

// A position or size as a window can have it: Qt keeps both within this bound (its
// QWIDGETSIZE_MAX), and a rectangle of such values never overflows when its edges are worked out.
constexpr int LargestWindowPixels = (1 << 24) - 1;

int ReadPixels(const TCvIniFile& AFile, const QString& AKey, int ADefault)
{
    return std::clamp(AFile.ReadInteger(WindowSection, AKey, ADefault), -LargestWindowPixels,
                      LargestWindowPixels);
}

void ReadGeometry(const TCvIniFile& AFile, QRect& VGeometry)
{
    const int Left = ReadPixels(AFile, QStringLiteral("left"), VGeometry.left());
    const int Top = ReadPixels(AFile, QStringLiteral("top"), VGeometry.top());
    const int Width = ReadPixels(AFile, QStringLiteral("width"), VGeometry.width());
    const int Height = ReadPixels(AFile, QStringLiteral("height"), VGeometry.height());
    VGeometry = QRect(Left, Top, Width, Height);
}

// One radio group: checking one button unchecks the other, unchecking one leaves the other.
void ReadRoute(const TCvIniFile& AFile, TMainSettings& VSettings)
{
    if (AFile.ReadBool(SettingsSection, QStringLiteral("use_mapi"), VSettings.UseMapi)) {
        VSettings.UseMapi = true;
        VSettings.UseSmtp = false;
    } else {
        VSettings.UseMapi = false;
    }
    if (AFile.ReadBool(SettingsSection, QStringLiteral("use_smtp"), VSettings.UseSmtp)) {
        VSettings.UseSmtp = true;
        VSettings.UseMapi = false;
    } else {
        VSettings.UseSmtp = false;
    }
}

const QString PasswordKey = QStringLiteral("smtp_pass");
const QString PasswordProblemKey = QStringLiteral("smtp_pass_problem");
const QString AuthenticationKey = QStringLiteral("smtp_auth");
const QString ClientSecretKey = QStringLiteral("oauth_client_secret");
const QString RefreshTokenKey = QStringLiteral("oauth_refresh_token");

// One secret of the settings: where the file keeps its stored form, the secret store's name for
// it (the keyring entry belongs to the account or client it is for), how the user knows it and
// its value in clear.
struct TSecretField {
    QString Key;
    QString Name;
    QString Label;
    QString Secret;
};

TSecretField FieldOf(const TMainSettings& ASettings, TSettingsSecret ASecret)
{
    const QString Account = ASettings.SmtpUser + QLatin1Char('@') + ASettings.SmtpHost;
    switch (ASecret) {
    case TSettingsSecret::SmtpPassword:
        return {PasswordKey, QStringLiteral("smtp/") + Account, QStringLiteral("SMTP password"),
                ASettings.SmtpPass};
    case TSettingsSecret::OAuthClientSecret:
        return {ClientSecretKey, QStringLiteral("oauth-client/") + ASettings.OAuth.ClientId,
                QStringLiteral("OAuth client secret"), ASettings.OAuth.ClientSecret};
    case TSettingsSecret::OAuthRefreshToken:
        break;
    }
    return {RefreshTokenKey, QStringLiteral("oauth/") + Account,
            QStringLiteral("OAuth sign-in (refresh token)"), ASettings.OAuth.RefreshToken};
}

QString KeyOf(TSettingsSecret ASecret)
{
    return FieldOf(TMainSettings(), ASecret).Key;
}

// Whether the stored form can stay as it is: the secret did not change since it was read, also
// when it cannot be read now (the key file may be mended, the keyring unlocked), and it need not
// move (to the keyring, or to the entry of another account).
bool SecretStays(const QString& AStored, const TSecretField& AField)
{
    if (!CvStoredSecretUnchanged(AStored, AField.Secret))
        return false;
    if (CvIsKeyringReference(AStored))
        return AStored == CvKeyringReference(AField.Name);
    return AField.Secret.isEmpty() || !CvKeyringAvailable();
}

// The file is rewritten only where the stored form differs, so that a file without the key
// stays without it while there is no secret.
void WriteStoredSecret(TCvIniFile& VFile, TSettingsSecret ASecret, const QString& AStored)
{
    const QString Key = KeyOf(ASecret);
    if (VFile.ReadString(SettingsSection, Key, QString()) != AStored)
        VFile.WriteString(SettingsSection, Key, AStored);
}

// Reads the secret into VSecret; a reason it cannot be read is added to VProblems.
void ReadSecret(const TCvIniFile& AFile, const TSecretField& AField, QString& VSecret,
                QStringList& VProblems)
{
    const QString Stored = AFile.ReadString(SettingsSection, AField.Key, QString());
    if (Stored.isEmpty())
        return;
    const TCvFetchedSecret Fetched = CvFetchSecret(Stored);
    VSecret = Fetched.Secret;
    if (!Fetched.Problem.isEmpty())
        VProblems << QStringLiteral("The ") + AField.Label + QStringLiteral(" cannot be read. ") +
                         Fetched.Problem;
}

QString AuthenticationName(TSmtpAuthentication AAuthentication)
{
    return AAuthentication == TSmtpAuthentication::OAuth2 ? QStringLiteral("oauth2")
                                                          : QStringLiteral("password");
}

// A file without the key keeps the default; any value but "oauth2" means the password.
TSmtpAuthentication ReadAuthentication(const TCvIniFile& AFile, TSmtpAuthentication ADefault)
{
    if (!AFile.HasKey(SettingsSection, AuthenticationKey))
        return ADefault;
    return AFile.ReadString(SettingsSection, AuthenticationKey, QString()).trimmed().toLower() ==
                   QLatin1String("oauth2")
               ? TSmtpAuthentication::OAuth2
               : TSmtpAuthentication::Password;
}

// The sign-in's fields that are not secret, in the order the file keeps them.
struct TOAuthTextField {
    const char* Key;
    QString TOAuthSettings::*Field;
};
constexpr TOAuthTextField OAuthTextFields[] = {
    {"oauth_provider", &TOAuthSettings::Provider},
    {"oauth_authorization_url", &TOAuthSettings::AuthorizationUrl},
    {"oauth_token_url", &TOAuthSettings::TokenUrl},
    {"oauth_client_id", &TOAuthSettings::ClientId},
    {"oauth_scope", &TOAuthSettings::Scope},
};

void ReadOAuth(const TCvIniFile& AFile, TOAuthSettings& VOAuth)
{
    for (const TOAuthTextField& Item : OAuthTextFields)
        VOAuth.*Item.Field =
            AFile.ReadString(SettingsSection, QLatin1String(Item.Key), VOAuth.*Item.Field);
}

void WriteOAuth(TCvIniFile& VFile, const TOAuthSettings& AOAuth)
{
    for (const TOAuthTextField& Item : OAuthTextFields)
        VFile.WriteString(SettingsSection, QLatin1String(Item.Key), AOAuth.*Item.Field);
}

} // namespace

TRouteSettings CvRouteSettingsOf(const TMainSettings& ASettings)
{
    TRouteSettings route;
    route.UseMapi = ASettings.UseMapi;
    route.Smtp.Host = ASettings.SmtpHost;
    route.Smtp.Port = SmtpPortOrZero(ASettings.SmtpPort);
    route.Smtp.Username = ASettings.SmtpUser;
    route.Smtp.Password = ASettings.SmtpPass;
    route.Smtp.ExplicitTLS = ASettings.SmtpExplicitTls;
    route.Smtp.Authentication = ASettings.SmtpAuthentication;
    route.Smtp.OAuth = ASettings.OAuth;
    route.Smtp.ReuseConnection = ASettings.SmtpReuseConnection;
    route.Smtp.MessagesPerConnection = ASettings.SmtpMessagesPerConnection;
    return route;
}

QString CvSettingsFilePath(const QString& AExecutable)
{
    return SpecialFolderPath(AExecutable, QString(), false, true) + QStringLiteral("settings.ini");
}

QString CvStoredSecretOf(const TCvIniFile& AFile, TSettingsSecret ASecret)
{
    return AFile.ReadString(SettingsSection, KeyOf(ASecret), QString());
}

TSecretIdentity CvSecretIdentity(const TMainSettings& ASettings, TSettingsSecret ASecret)
{
    TSecretField Field = FieldOf(ASettings, ASecret);
    return {std::move(Field.Name), std::move(Field.Secret)};
}

TStoredSecret CvResolveSecret(const TMainSettings& ASettings, TSettingsSecret ASecret,
                              const QString& APrevious)
{
    const TSecretField Field = FieldOf(ASettings, ASecret);
    if (SecretStays(APrevious, Field)) {
        const QString Problem = CvIsProtectedSecret(APrevious) ? CvKeyFileProblem() : QString();
        return {APrevious, Problem.isEmpty() ? QString()
                                             : QStringLiteral("The stored ") + Field.Label +
                                                   QStringLiteral(" cannot be read. ") + Problem};
    }
    try {
        const QString Written = CvStoreSecret(Field.Name, Field.Secret);
        if (APrevious != Written)
            CvForgetSecret(APrevious);
        return {Written, QString()};
    } catch (const ECvException& Error) {
        // Never in clear, and never an older secret in its place.
        return {QString(), QStringLiteral("The ") + Field.Label +
                               QStringLiteral(" was not stored. ") + Error.Message()};
    }
}

TStoredSecrets CvResolveSecrets(const TCvIniFile& AFile, const TMainSettings& ASettings)
{
    TStoredSecrets Result;
    for (const TSettingsSecret Secret : CvSettingsSecrets)
        Result[size_t(Secret)] =
            CvResolveSecret(ASettings, Secret, CvStoredSecretOf(AFile, Secret));
    return Result;
}

QString WriteOAuthRefreshToken(TCvIniFile& VFile, const TMainSettings& ASettings)
{
    const TStoredSecret Stored =
        CvResolveSecret(ASettings, TSettingsSecret::OAuthRefreshToken,
                        CvStoredSecretOf(VFile, TSettingsSecret::OAuthRefreshToken));
    WriteStoredSecret(VFile, TSettingsSecret::OAuthRefreshToken, Stored.Stored);
    return Stored.Problem;
}

void ReadMainSettings(const TCvIniFile& AFile, TMainSettings& VSettings)
{
    ReadGeometry(AFile, VSettings.Geometry);
    VSettings.Sender = AFile.ReadString(EMailSection, QStringLiteral("sender"), VSettings.Sender);
    VSettings.Subject =
        AFile.ReadString(EMailSection, QStringLiteral("subject"), VSettings.Subject);
    for (const QString& name : CvListHeaderNames())
        VSettings.ListHeaders.SetValue(
            name, AFile.ReadString(EMailSection, name, VSettings.ListHeaders.Value(name)));
    VSettings.Body = ReadList(AFile, QStringLiteral("body"));
    VSettings.BodyFormat =
        AFile.ReadString(EMailSection, QStringLiteral("bodyFormat"), VSettings.BodyFormat);
    VSettings.HtmlFolder =
        AFile.ReadString(EMailSection, QStringLiteral("htmlFolder"), VSettings.HtmlFolder);
    VSettings.Attachments = ReadList(AFile, QStringLiteral("attachment"));
    VSettings.Recipients = ReadList(AFile, QStringLiteral("recipient"));
    ReadRecipientFields(AFile, VSettings);
    VSettings.SendIntervalSec = AFile.ReadInteger(EMailSection, QStringLiteral("sendIntervalSec"),
                                                  VSettings.SendIntervalSec);
    ReadRoute(AFile, VSettings);
    VSettings.SmtpHost =
        AFile.ReadString(SettingsSection, QStringLiteral("smtp_host"), VSettings.SmtpHost);
    VSettings.SmtpPort =
        AFile.ReadString(SettingsSection, QStringLiteral("smtp_port"), VSettings.SmtpPort);
    VSettings.SmtpExplicitTls = AFile.ReadBool(SettingsSection, QStringLiteral("smtp_explicit_tls"),
                                               VSettings.SmtpExplicitTls);
    VSettings.SmtpUser =
        AFile.ReadString(SettingsSection, QStringLiteral("smtp_user"), VSettings.SmtpUser);
    VSettings.SmtpAuthentication = ReadAuthentication(AFile, VSettings.SmtpAuthentication);
    VSettings.SmtpReuseConnection = AFile.ReadBool(
        SettingsSection, QStringLiteral("smtp_reuse_connection"), VSettings.SmtpReuseConnection);
    VSettings.SmtpMessagesPerConnection = CvMessagesPerConnection(
        AFile.ReadInteger(SettingsSection, QStringLiteral("smtp_messages_per_connection"),
                          VSettings.SmtpMessagesPerConnection));
    ReadOAuth(AFile, VSettings.OAuth);
    QStringList Problems;
    ReadSecret(AFile, FieldOf(VSettings, TSettingsSecret::SmtpPassword), VSettings.SmtpPass,
               Problems);
    ReadSecret(AFile, FieldOf(VSettings, TSettingsSecret::OAuthClientSecret),
               VSettings.OAuth.ClientSecret, Problems);
    ReadSecret(AFile, FieldOf(VSettings, TSettingsSecret::OAuthRefreshToken),
               VSettings.OAuth.RefreshToken, Problems);
    VSettings.PasswordProblem =
        Problems.isEmpty() ? AFile.ReadString(SettingsSection, PasswordProblemKey, QString())
                           : Problems.join(QLatin1Char(' '));
    VSettings.Folders.Read(AFile);
    VSettings.Pace.Read(AFile, VSettings.SmtpHost, VSettings.SmtpUser);
}

void WriteMainSettingsWithoutSecrets(TCvIniFile& VFile, const TMainSettings& ASettings,
                                     bool AWithGeometry)
{
    if (AWithGeometry) {
        VFile.WriteInteger(WindowSection, QStringLiteral("left"), ASettings.Geometry.left());
        VFile.WriteInteger(WindowSection, QStringLiteral("top"), ASettings.Geometry.top());
        VFile.WriteInteger(WindowSection, QStringLiteral("width"), ASettings.Geometry.width());
        VFile.WriteInteger(WindowSection, QStringLiteral("height"), ASettings.Geometry.height());
    }
    VFile.WriteString(EMailSection, QStringLiteral("sender"), ASettings.Sender);
    VFile.WriteString(EMailSection, QStringLiteral("subject"), ASettings.Subject);
    for (const QString& name : CvListHeaderNames())
        VFile.WriteString(EMailSection, name, ASettings.ListHeaders.Value(name));
    WriteList(VFile, QStringLiteral("body"), ASettings.Body);
    // Empty for plain text, so that a file written before reads the same.
    VFile.WriteString(EMailSection, QStringLiteral("bodyFormat"), ASettings.BodyFormat);
    VFile.WriteString(EMailSection, QStringLiteral("htmlFolder"), ASettings.HtmlFolder);
    WriteList(VFile, QStringLiteral("attachment"), ASettings.Attachments);
    WriteList(VFile, QStringLiteral("recipient"), ASettings.Recipients);
    WriteRecipientFields(VFile, ASettings);
    VFile.WriteInteger(EMailSection, QStringLiteral("sendIntervalSec"), ASettings.SendIntervalSec);
    VFile.WriteBool(SettingsSection, QStringLiteral("use_mapi"), ASettings.UseMapi);
    VFile.WriteBool(SettingsSection, QStringLiteral("use_smtp"), ASettings.UseSmtp);
    VFile.WriteString(SettingsSection, QStringLiteral("smtp_host"), ASettings.SmtpHost);
    VFile.WriteString(SettingsSection, QStringLiteral("smtp_port"), ASettings.SmtpPort);
    VFile.WriteBool(SettingsSection, QStringLiteral("smtp_explicit_tls"),
                    ASettings.SmtpExplicitTls);
    VFile.WriteString(SettingsSection, QStringLiteral("smtp_user"), ASettings.SmtpUser);
    VFile.WriteString(SettingsSection, AuthenticationKey,
                      AuthenticationName(ASettings.SmtpAuthentication));
    VFile.WriteBool(SettingsSection, QStringLiteral("smtp_reuse_connection"),
                    ASettings.SmtpReuseConnection);
    VFile.WriteInteger(SettingsSection, QStringLiteral("smtp_messages_per_connection"),
                       ASettings.SmtpMessagesPerConnection);
    WriteOAuth(VFile, ASettings.OAuth);
    ASettings.Folders.Write(VFile);
    ASettings.Pace.Write(VFile);
}

QString WriteStoredSecrets(TCvIniFile& VFile, const TStoredSecrets& ASecrets)
{
    QStringList Problems;
    for (const TSettingsSecret Secret : CvSettingsSecrets) {
        const TStoredSecret& Each = ASecrets[size_t(Secret)];
        WriteStoredSecret(VFile, Secret, Each.Stored);
        if (!Each.Problem.isEmpty())
            Problems << Each.Problem;
    }
    const QString Problem = Problems.join(QLatin1Char(' '));
    if (!Problem.isEmpty() || VFile.HasKey(SettingsSection, PasswordProblemKey))
        VFile.WriteString(SettingsSection, PasswordProblemKey, Problem);
    return Problem;
}

QString WriteMainSettings(TCvIniFile& VFile, const TMainSettings& ASettings, bool AWithGeometry)
{
    WriteMainSettingsWithoutSecrets(VFile, ASettings, AWithGeometry);
    return WriteStoredSecrets(VFile, CvResolveSecrets(VFile, ASettings));
}
