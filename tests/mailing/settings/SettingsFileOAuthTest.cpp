// The OAuth 2.0 sign-in in the settings file: older files read as password authentication, and
// the client secret and refresh token go through the secret store like the SMTP password (here
// its protected form: the tests run without a keyring).

#include "mailing/settings/SettingsFile.h"
#include "platform/CvIniFile.h"

#include "tests/platform/ScopedEnvironment.h"
#include "tests/support/CvQtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TSettingsFileOAuthTest : public ::testing::Test {
protected:
    QString Path() const { return FDir.filePath(QStringLiteral("corvelle.ini")); }
    QByteArray FileText() const
    {
        QFile File(Path());
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }
    QString Stored(const char* AKey) const
    {
        return TCvIniFile(Path()).ReadString("settings", QLatin1String(AKey), "");
    }
    QString Save(const TMainSettings& ASettings)
    {
        TCvIniFile File(Path());
        const QString Problem = WriteMainSettings(File, ASettings, false);
        File.UpdateFile();
        return Problem;
    }
    TMainSettings Load() const
    {
        TMainSettings Settings;
        ReadMainSettings(TCvIniFile(Path()), Settings);
        return Settings;
    }
    static TMainSettings SignedIn()
    {
        TMainSettings Settings;
        Settings.UseSmtp = true;
        Settings.UseMapi = false;
        Settings.SmtpHost = QStringLiteral("smtp.example.org");
        Settings.SmtpUser = QStringLiteral("ann@example.org");
        Settings.SmtpAuthentication = TSmtpAuthentication::OAuth2;
        Settings.OAuth.Provider = QStringLiteral("Custom");
        Settings.OAuth.AuthorizationUrl = QStringLiteral("https://id.example.org/authorize");
        Settings.OAuth.TokenUrl = QStringLiteral("https://id.example.org/token");
        Settings.OAuth.ClientId = QStringLiteral("corvelle-client");
        Settings.OAuth.ClientSecret = QStringLiteral("client-secret-4711");
        Settings.OAuth.Scope = QStringLiteral("smtp offline_access");
        Settings.OAuth.RefreshToken = QStringLiteral("refresh-token-0815");
        return Settings;
    }

    QTemporaryDir FDir;
    TScopedEnvironment FConfig{"XDG_CONFIG_HOME", FDir.filePath("config").toLocal8Bit()};
};

TEST_F(TSettingsFileOAuthTest, AnOlderFileReadsAsPasswordAndWritesItsPasswordBackAsBefore)
{
    {
        TCvIniFile File(Path());
        File.WriteString("settings", "use_smtp", "1");
        File.WriteString("settings", "smtp_host", "mail.example.org");
        File.WriteString("settings", "smtp_user", "bob");
        File.WriteString("settings", "smtp_pass", "plain-old-pass");
        File.UpdateFile();
    }
    const TMainSettings Read = Load();
    EXPECT_EQ(Read.SmtpAuthentication, TSmtpAuthentication::Password);
    EXPECT_EQ(Read.SmtpPass, "plain-old-pass");
    EXPECT_TRUE(Read.OAuth.RefreshToken.isEmpty());
    EXPECT_TRUE(Read.OAuth.ClientSecret.isEmpty());
    EXPECT_TRUE(Read.PasswordProblem.isEmpty()) << Read.PasswordProblem.toStdString();

    EXPECT_EQ(Save(Read), QString());
    EXPECT_EQ(Stored("smtp_auth"), "password");
    EXPECT_TRUE(Stored("oauth_refresh_token").isEmpty());
    EXPECT_TRUE(Stored("oauth_client_secret").isEmpty());
    EXPECT_FALSE(FileText().contains("plain-old-pass"));
    const TMainSettings Again = Load();
    EXPECT_EQ(Again.SmtpAuthentication, TSmtpAuthentication::Password);
    EXPECT_EQ(Again.SmtpPass, "plain-old-pass");
    EXPECT_EQ(Again.SmtpHost, "mail.example.org");
}

TEST_F(TSettingsFileOAuthTest, TheSignInSurvivesAndItsSecretsAreNeverInClear)
{
    const TMainSettings Written = SignedIn();
    EXPECT_EQ(Save(Written), QString());
    const QByteArray Text = FileText();
    EXPECT_FALSE(Text.contains("client-secret-4711"));
    EXPECT_FALSE(Text.contains("refresh-token-0815"));
    EXPECT_TRUE(Stored("oauth_client_secret").startsWith("prot1:"));
    EXPECT_TRUE(Stored("oauth_refresh_token").startsWith("prot1:"));
    EXPECT_EQ(Stored("smtp_auth"), "oauth2");

    const TMainSettings Read = Load();
    EXPECT_EQ(Read.SmtpAuthentication, TSmtpAuthentication::OAuth2);
    EXPECT_EQ(Read.OAuth.Provider, Written.OAuth.Provider);
    EXPECT_EQ(Read.OAuth.AuthorizationUrl, Written.OAuth.AuthorizationUrl);
    EXPECT_EQ(Read.OAuth.TokenUrl, Written.OAuth.TokenUrl);
    EXPECT_EQ(Read.OAuth.ClientId, Written.OAuth.ClientId);
    EXPECT_EQ(Read.OAuth.Scope, Written.OAuth.Scope);
    EXPECT_EQ(Read.OAuth.ClientSecret, Written.OAuth.ClientSecret);
    EXPECT_EQ(Read.OAuth.RefreshToken, Written.OAuth.RefreshToken);
    EXPECT_TRUE(Read.PasswordProblem.isEmpty()) << Read.PasswordProblem.toStdString();
}

// An unchanged token keeps its stored form; a rotated one replaces it.
TEST_F(TSettingsFileOAuthTest, AStoredTokenIsRewrittenOnlyWhenItChanged)
{
    Save(SignedIn());
    const QString First = Stored("oauth_refresh_token");
    TMainSettings Settings = Load();
    Save(Settings);
    EXPECT_EQ(Stored("oauth_refresh_token"), First);

    Settings.OAuth.RefreshToken = QStringLiteral("rotated-token-9");
    Save(Settings);
    EXPECT_NE(Stored("oauth_refresh_token"), First);
    EXPECT_EQ(Load().OAuth.RefreshToken, "rotated-token-9");
}

TEST_F(TSettingsFileOAuthTest, AnyAuthenticationButOAuth2ReadsAsPassword)
{
    for (const char* Value : {"password", "OAuth2", " oauth2 ", "xoauth", ""}) {
        TCvIniFile File(Path());
        File.WriteString("settings", "smtp_auth", QLatin1String(Value));
        File.UpdateFile();
        const bool OAuth = QString::fromLatin1(Value).trimmed().toLower() == "oauth2";
        EXPECT_EQ(Load().SmtpAuthentication,
                  OAuth ? TSmtpAuthentication::OAuth2 : TSmtpAuthentication::Password)
            << Value;
    }
}

// A key file that is not used: the token is left out (never in clear), the other settings are
// written, and the reason names what was not stored without showing it.
TEST_F(TSettingsFileOAuthTest, ATokenThatCannotBeStoredIsLeftOutAndSaid)
{
    ASSERT_TRUE(QDir().mkpath(FDir.filePath("config/corvelle")));
    QFile Key(FDir.filePath("config/corvelle/secret.key"));
    ASSERT_TRUE(Key.open(QIODevice::WriteOnly));
    Key.write("too short");
    Key.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Key.close();

    const QString Problem = Save(SignedIn());
    EXPECT_TRUE(Problem.contains("The OAuth sign-in (refresh token) was not stored."))
        << Problem.toStdString();
    EXPECT_TRUE(Problem.contains("The OAuth client secret was not stored."))
        << Problem.toStdString();
    EXPECT_FALSE(Problem.contains("refresh-token-0815"));
    EXPECT_FALSE(FileText().contains("refresh-token-0815"));
    EXPECT_FALSE(FileText().contains("client-secret-4711"));
    EXPECT_TRUE(Stored("oauth_refresh_token").isEmpty());
    EXPECT_EQ(Stored("oauth_client_id"), "corvelle-client");
    EXPECT_EQ(Load().PasswordProblem, Problem);
}

} // namespace
