// corvelle-deliver --settings: the route and account from a settings file of the window, with the
// OAuth 2.0 sign-in stored there (the mock provider's tokens, the test server behind STARTTLS),
// or with a password; and without a stored sign-in.

#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"
#include "MockOAuthProvider.h"

#include "mailing/settings/SettingsAutosave.h"
#include "mailing/settings/SettingsFile.h"
#include "platform/CvIniFile.h"

#include "tests/platform/ScopedEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

namespace {

const QString User = QStringLiteral("ann@example.test");

class TOAuthDeliverToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CvOAuthTestApplication();
        QFile Job(FDir.filePath("job.txt"));
        ASSERT_TRUE(Job.open(QIODevice::WriteOnly));
        Job.write("sender=ann@example.test\nsubject=Tool\nto=bob@example.test\n");
    }

    TMainSettings SmtpSettings(quint16 APort) const
    {
        TMainSettings Settings;
        Settings.UseMapi = false;
        Settings.UseSmtp = true;
        Settings.SmtpHost = QStringLiteral("localhost");
        Settings.SmtpPort = QString::number(APort);
        Settings.SmtpExplicitTls = true;
        Settings.SmtpUser = User;
        return Settings;
    }
    // A server that takes XOAUTH2 with the access tokens AProvider hands out to User.
    static TDeliveryTestServer OAuthServer(const TMockOAuthProvider& AProvider)
    {
        return TDeliveryTestServer(TDeliveryServerKind::Tls, {},
                                   {"--oauth-state", AProvider.StatePath(), "--oauth-user", User,
                                    "--oauth-mechanism", "XOAUTH2"});
    }
    // The SMTP route to AServer with OAuth 2.0 at AProvider, not signed in yet.
    TMainSettings OAuthSettings(const TMockOAuthProvider& AProvider,
                                const TDeliveryTestServer& AServer) const
    {
        TMainSettings Settings = SmtpSettings(AServer.Port());
        Settings.SmtpAuthentication = TSmtpAuthentication::OAuth2;
        Settings.OAuth = AProvider.Settings();
        return Settings;
    }
    void Save(const QString& APath, const TMainSettings& ASettings) const
    {
        TCvIniFile File(APath);
        EXPECT_EQ(WriteMainSettings(File, ASettings, false), QString());
        File.UpdateFile();
    }
    TMainSettings Load(const QString& APath) const
    {
        TMainSettings Settings;
        ReadMainSettings(TCvIniFile(APath), Settings);
        return Settings;
    }
    static TCvCommandResult RunTool(const QStringList& AArguments)
    {
        QByteArray Command = "'" CORVELLE_DELIVER "'";
        for (const QString& Argument : AArguments)
            Command += " '" + Argument.toLocal8Bit() + "'";
        return CvRunCommand(Command);
    }

    QTemporaryDir FDir;
    // The tool inherits both: the key file of the protected form, and the data folder where the
    // window's settings file is.
    TScopedEnvironment FConfig{"XDG_CONFIG_HOME", FDir.filePath("config").toLocal8Bit()};
    TScopedEnvironment FData{"XDG_DATA_HOME", FDir.filePath("data").toLocal8Bit()};
};

// The provider replaces the refresh token at each use: the tool stores the new one back, and the
// next run signs in with it. No token shows in the output or in the file.
TEST_F(TOAuthDeliverToolTest, DeliversWithTheStoredSignInAndStoresTheRotatedToken)
{
    const TMockOAuthProvider Provider({QStringLiteral("--rotate")});
    const TDeliveryTestServer Server = OAuthServer(Provider);
    TMainSettings Settings = OAuthSettings(Provider, Server);
    Settings.OAuth.RefreshToken = CvSignInForTest(Provider);
    const QString Path = FDir.filePath("settings.ini");
    Save(Path, Settings);

    QString Output;
    QString Stored = Settings.OAuth.RefreshToken;
    for (int Run = 1; Run <= 2; ++Run) {
        SCOPED_TRACE(Run);
        const TCvCommandResult Result =
            RunTool({"--settings", Path, "--job", FDir.filePath("job.txt"), "--count", "1"});
        EXPECT_EQ(Result.ExitStatus, 0) << Result.Output.toStdString();
        Output += Result.Output;
        const QString Newest = Load(Path).OAuth.RefreshToken;
        EXPECT_NE(Newest, Stored);
        EXPECT_TRUE(Provider.RefreshTokens().contains(Newest));
        Stored = Newest;
    }
    EXPECT_EQ(Server.StoredCount(), 2);
    const QByteArray File = CvReadFile(Path);
    for (const QString& Secret : Provider.IssuedSecrets()) {
        EXPECT_FALSE(Output.contains(Secret)) << "the output holds a token";
        EXPECT_FALSE(File.contains(Secret.toUtf8())) << "the settings file holds a token";
    }
}

// Without FILE the window's own settings file is used; a password account delivers as before.
TEST_F(TOAuthDeliverToolTest, WithoutAFileNameTheWindowsSettingsFileServes)
{
    const TDeliveryTestServer Server(TDeliveryServerKind::TlsWithLogin);
    TMainSettings Settings = SmtpSettings(Server.Port());
    Settings.SmtpUser = TDeliveryTestServer::User;
    Settings.SmtpPass = TDeliveryTestServer::Password;
    Save(CvSettingsFilePath(QStringLiteral("corvelle")), Settings);
    const TCvCommandResult Result = RunTool({"--settings", "--job", FDir.filePath("job.txt")});
    EXPECT_EQ(Result.ExitStatus, 0) << Result.Output.toStdString();
    EXPECT_EQ(Server.StoredCount(), 1);
    EXPECT_EQ(Server.Record().filter("AUTH").value(0), "AUTH LOGIN");
}

// Nothing is sent, and nothing asked of anyone, when the tool cannot do what the file says.
TEST_F(TOAuthDeliverToolTest, WithoutAStoredSignInItFailsBeforeSendingAndSaysWhy)
{
    const TMockOAuthProvider Provider;
    const TDeliveryTestServer Server = OAuthServer(Provider);
    TMainSettings Settings = OAuthSettings(Provider, Server);
    const QString Path = FDir.filePath("signed-out.ini");
    Save(Path, Settings);
    const struct {
        QStringList Arguments;
        const char* Message;
    } rows[] = {
        {{"--settings", Path, "--job", FDir.filePath("job.txt")},
         "No OAuth 2.0 sign-in is stored in "},
        {{"--settings", FDir.filePath("missing.ini"), "--job", FDir.filePath("job.txt")},
         "does not exist."},
        {{"--settings", Path, "--host", "localhost", "--job", FDir.filePath("job.txt")},
         "--host and --settings exclude each other."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Message);
        const TCvCommandResult Result = RunTool(row.Arguments);
        EXPECT_EQ(Result.ExitStatus, 1);
        EXPECT_TRUE(Result.Output.contains(QLatin1String(row.Message)))
            << Result.Output.toStdString();
    }
    EXPECT_TRUE(Server.Record().isEmpty());
    EXPECT_TRUE(Provider.Record().isEmpty());
}

// The window open with the sign-in while the tool rotates the token: the window's save (its
// autosave, as it closes) keeps the tool's newer token, and the next run logs in with it.
TEST_F(TOAuthDeliverToolTest, TheWindowsSaveKeepsTheTokenTheToolRotated)
{
    const TMockOAuthProvider Provider({QStringLiteral("--rotate")});
    const TDeliveryTestServer Server = OAuthServer(Provider);
    TMainSettings Settings = OAuthSettings(Provider, Server);
    Settings.OAuth.RefreshToken = CvSignInForTest(Provider);
    const QString Path = FDir.filePath("settings.ini");
    Save(Path, Settings);
    const QStringList Arguments{"--settings", Path, "--job", FDir.filePath("job.txt"),
                                "--count",    "1"};
    {
        // The window as it started: the sign-in read from the file.
        TSettingsAutosave Window(Path, [&] {
            return TSettingsAutosave::TSnapshot{Settings, false};
        });
        const TCvCommandResult First = RunTool(Arguments);
        ASSERT_EQ(First.ExitStatus, 0) << First.Output.toStdString();
        EXPECT_FALSE(Load(Path).OAuth.RefreshToken == Settings.OAuth.RefreshToken);
        Settings.Subject = QStringLiteral("Typed in the window meanwhile");
        EXPECT_EQ(Window.Flush(), QString());
    }
    EXPECT_EQ(Load(Path).Subject, "Typed in the window meanwhile");
    const TCvCommandResult Next = RunTool(Arguments);
    EXPECT_EQ(Next.ExitStatus, 0) << Next.Output.toStdString();
    EXPECT_EQ(Server.StoredCount(), 2);
}

// The tool ended by Ctrl-C after a rotation (in the delay before its second recipient) has
// stored the new token already: the next run logs in.
TEST_F(TOAuthDeliverToolTest, ARotatedTokenIsStoredBeforeTheToolIsInterrupted)
{
    const TMockOAuthProvider Provider({QStringLiteral("--rotate")});
    const TDeliveryTestServer Server = OAuthServer(Provider);
    TMainSettings Settings = OAuthSettings(Provider, Server);
    Settings.OAuth.RefreshToken = CvSignInForTest(Provider);
    const QString Path = FDir.filePath("settings.ini");
    Save(Path, Settings);
    QFile Recipients(FDir.filePath("recipients.txt"));
    ASSERT_TRUE(Recipients.open(QIODevice::WriteOnly));
    Recipients.write("bob@example.test\ncarol@example.test\n");
    Recipients.close();

    QProcess Tool;
    Tool.start(QStringLiteral(CORVELLE_DELIVER),
               {"--settings", Path, "--job", FDir.filePath("job.txt"), "--recipients",
                Recipients.fileName(), "--delay", "60"});
    ASSERT_TRUE(Tool.waitForStarted());
    QElapsedTimer Clock;
    Clock.start();
    while (Server.StoredCount() < 1 && Clock.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_EQ(Server.StoredCount(), 1);
    ::kill(pid_t(Tool.processId()), SIGINT);
    ASSERT_TRUE(Tool.waitForFinished(5000));
    EXPECT_FALSE(Load(Path).OAuth.RefreshToken == Settings.OAuth.RefreshToken)
        << "the rotated token was not stored";
    const TCvCommandResult Next =
        RunTool({"--settings", Path, "--job", FDir.filePath("job.txt"), "--count", "1"});
    EXPECT_EQ(Next.ExitStatus, 0) << Next.Output.toStdString();
    EXPECT_EQ(Server.StoredCount(), 2);
}

} // namespace
