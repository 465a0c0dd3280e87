#include "mailing/settings/SettingsFile.h"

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
QStringList ReadList(const TCvIniFile& AFile, const QString& ABaseName)
{
    const int Count =
        std::min(AFile.ReadInteger(EMailSection, ABaseName + QStringLiteral("Count"), 0),
                 AFile.KeyCount(EMailSection));
    QStringList Result;
    Result.reserve(std::max(Count, 0));
    TNumberedKey Key(ABaseName);
    for (int I = 0; I < Count; ++I)
        Result << AFile.ReadString(EMailSection, Key(I), QString());
    return Result;
}

void WriteList(TCvIniFile& VFile, const QString& ABaseName, const QStringList& AItems)
{
    VFile.WriteInteger(EMailSection, ABaseName + QStringLiteral("Count"),
                       static_cast<int>(AItems.size()));
    TNumberedKey Key(ABaseName);
    for (qsizetype I = 0; I < AItems.size(); ++I)
        VFile.WriteString(EMailSection, Key(I), AItems[I]);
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
// it (the keyring entry belongs to the account or client it is for) and how the user knows it.
struct TSecretField {
    QString Key;
    QString Name;
    QString Label;
};

TSecretField PasswordField(const TMainSettings& ASettings)
{
    return {PasswordKey,
            QStringLiteral("smtp/") + ASettings.SmtpUser + QLatin1Char('@') + ASettings.SmtpHost,
            QStringLiteral("SMTP password")};
}

TSecretField ClientSecretField(const TMainSettings& ASettings)
{
    return {ClientSecretKey, QStringLiteral("oauth-client/") + ASettings.OAuth.ClientId,
            QStringLiteral("OAuth client secret")};
}

TSecretField RefreshTokenField(const TMainSettings& ASettings)
{
    return {RefreshTokenKey,
            QStringLiteral("oauth/") + ASettings.SmtpUser + QLatin1Char('@') + ASettings.SmtpHost,
            QStringLiteral("OAuth sign-in (refresh token)")};
}

// Whether the stored form can stay as it is: the secret did not change since it was read, also
// when it cannot be read now (the key file may be mended, the keyring unlocked), and it need not
// move (to the keyring, or to the entry of another account).
bool SecretStays(const QString& AStored, const TSecretField& AField, const QString& ASecret)
{
    if (!CvStoredSecretUnchanged(AStored, ASecret))
        return false;
    if (CvIsKeyringReference(AStored))
        return AStored == CvKeyringReference(AField.Name);
    return ASecret.isEmpty() || !CvKeyringAvailable();
}

// Writes the secret where the secret store puts it and gives why it could not be, if so.
QString WriteSecret(TCvIniFile& VFile, const TSecretField& AField, const QString& ASecret)
{
    const QString stored = VFile.ReadString(SettingsSection, AField.Key, QString());
    if (SecretStays(stored, AField, ASecret)) {
        const QString problem = CvIsProtectedSecret(stored) ? CvKeyFileProblem() : QString();
        return problem.isEmpty() ? QString()
                                 : QStringLiteral("The stored ") + AField.Label +
                                       QStringLiteral(" cannot be read. ") + problem;
    }
    try {
        const QString Written = CvStoreSecret(AField.Name, ASecret);
        VFile.WriteString(SettingsSection, AField.Key, Written);
        if (stored != Written)
            CvForgetSecret(stored);
        return {};
    } catch (const ECvException& Error) {
        // Never in clear, and never an older secret in its place.
        VFile.WriteString(SettingsSection, AField.Key, QString());
        return QStringLiteral("The ") + AField.Label + QStringLiteral(" was not stored. ") +
               Error.Message();
    }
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
    return route;
}

QString CvSettingsFilePath(const QString& AExecutable)
{
    return SpecialFolderPath(AExecutable, QString(), false, true) + QStringLiteral("settings.ini");
}

QString WriteOAuthRefreshToken(TCvIniFile& VFile, const TMainSettings& ASettings)
{
    return WriteSecret(VFile, RefreshTokenField(ASettings), ASettings.OAuth.RefreshToken);
}

void ReadMainSettings(const TCvIniFile& AFile, TMainSettings& VSettings)
{
    ReadGeometry(AFile, VSettings.Geometry);
    VSettings.Sender = AFile.ReadString(EMailSection, QStringLiteral("sender"), VSettings.Sender);
    VSettings.Subject =
        AFile.ReadString(EMailSection, QStringLiteral("subject"), VSettings.Subject);
    VSettings.Body = ReadList(AFile, QStringLiteral("body"));
    VSettings.Attachments = ReadList(AFile, QStringLiteral("attachment"));
    VSettings.Recipients = ReadList(AFile, QStringLiteral("recipient"));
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
    ReadOAuth(AFile, VSettings.OAuth);
    QStringList Problems;
    ReadSecret(AFile, PasswordField(VSettings), VSettings.SmtpPass, Problems);
    ReadSecret(AFile, ClientSecretField(VSettings), VSettings.OAuth.ClientSecret, Problems);
    ReadSecret(AFile, RefreshTokenField(VSettings), VSettings.OAuth.RefreshToken, Problems);
    VSettings.PasswordProblem =
        Problems.isEmpty() ? AFile.ReadString(SettingsSection, PasswordProblemKey, QString())
                           : Problems.join(QLatin1Char(' '));
    VSettings.Folders.Read(AFile);
}

QString WriteMainSettings(TCvIniFile& VFile, const TMainSettings& ASettings, bool AWithGeometry)
{
    if (AWithGeometry) {
        VFile.WriteInteger(WindowSection, QStringLiteral("left"), ASettings.Geometry.left());
        VFile.WriteInteger(WindowSection, QStringLiteral("top"), ASettings.Geometry.top());
        VFile.WriteInteger(WindowSection, QStringLiteral("width"), ASettings.Geometry.width());
        VFile.WriteInteger(WindowSection, QStringLiteral("height"), ASettings.Geometry.height());
    }
    VFile.WriteString(EMailSection, QStringLiteral("sender"), ASettings.Sender);
    VFile.WriteString(EMailSection, QStringLiteral("subject"), ASettings.Subject);
    WriteList(VFile, QStringLiteral("body"), ASettings.Body);
    WriteList(VFile, QStringLiteral("attachment"), ASettings.Attachments);
    WriteList(VFile, QStringLiteral("recipient"), ASettings.Recipients);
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
    WriteOAuth(VFile, ASettings.OAuth);
    ASettings.Folders.Write(VFile);
    QStringList Problems;
    for (const QString& Each :
         {WriteSecret(VFile, PasswordField(ASettings), ASettings.SmtpPass),
          WriteSecret(VFile, ClientSecretField(ASettings), ASettings.OAuth.ClientSecret),
          WriteSecret(VFile, RefreshTokenField(ASettings), ASettings.OAuth.RefreshToken)})
        if (!Each.isEmpty())
            Problems << Each;
    const QString Problem = Problems.join(QLatin1Char(' '));
    if (!Problem.isEmpty() || VFile.HasKey(SettingsSection, PasswordProblemKey))
        VFile.WriteString(SettingsSection, PasswordProblemKey, Problem);
    return Problem;
}
