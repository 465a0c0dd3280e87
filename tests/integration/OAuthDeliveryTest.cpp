// Deliveries with OAuth 2.0 through the run engine: the mock provider issues the tokens, the
// test server (aiosmtpd behind STARTTLS) takes XOAUTH2 or OAUTHBEARER with exactly those.

#include "DeliveryTestServer.h"
#include "MockOAuthProvider.h"

#include "CvTestServerProcess.h"

#include "mailing/delivery/Deliverer.h"
#include "mailing/delivery/SettingsCheck.h"
#include "mailing/oauth/OAuthAccessToken.h"
#include "mailing/oauth/OAuthTokenStore.h"
#include "mailing/run/MailingRun.h"
#include "mailing/run/RecipientSource.h"
#include "mailing/run/RunRecord.h"
#include "mailing/settings/SettingsFile.h"
#include "platform/CvCancellation.h"
#include "platform/CvIniFile.h"

#include "tests/platform/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// ServerOptions names this user to the test server and Route logs in with it, so both sides must
// share the one constant. The settings check test spells the address out in its expected login
// line and has to change along with it.
const QString User = QStringLiteral("ann@example.test");

// Builds the command line that ties the test server to one provider: the state path lets the
// server know which tokens that provider issued. For {"XOAUTH2", "OAUTHBEARER"} it ends in
// --oauth-mechanism XOAUTH2 --oauth-mechanism OAUTHBEARER, so the option is repeated for each
// mechanism instead of taking a list.
QStringList ServerOptions(const TMockOAuthProvider& AProvider, const QStringList& AMechanisms,
                          bool ARefuse = false)
{
    QStringList Options = {QStringLiteral("--oauth-state"), AProvider.StatePath(),
                           QStringLiteral("--oauth-user"), User};
    for (const QString& Mechanism : AMechanisms)
        Options << QStringLiteral("--oauth-mechanism") << Mechanism;
    // Makes the server turn the login down even though the provider issued the token.
    if (ARefuse)
        Options << QStringLiteral("--oauth-refuse");
    return Options;
}

TRouteSettings Route(const TDeliveryTestServer& AServer, const TMockOAuthProvider& AProvider,
                     const QString& ARefreshToken)
{
    TRouteSettings Route;
    Route.UseMapi = false;
    Route.Smtp.Host = QStringLiteral("localhost");
    Route.Smtp.Port = AServer.Port();
    Route.Smtp.Username = User;
    Route.Smtp.ExplicitTLS = true;
    Route.Smtp.Authentication = TSmtpAuthentication::OAuth2;
    Route.Smtp.OAuth = AProvider.Settings();
    Route.Smtp.OAuth.RefreshToken = ARefreshToken;
    return Route;
}

// What a test can still ask once the run object is gone. PausedOnFailure is latched when the pause
// happens, because Run aborts the paused run at once.
struct TRunResult {
    QStringList Log;
    bool PausedOnFailure = false;
    int Delivered = 0;
};

// The tests share this path: Run sends through DeliverViaSmtp and journals into FRuns, then
// WrittenByCorvelle adds a settings file there and reads the folder back. The token store is a
// process-wide instance, so access tokens and rotated refresh tokens carry over from one Run call
// to the next within a test.
class TOAuthDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override { CvOAuthTestApplication(); }

    // One run over ARecipients through the real SMTP route, recorded in the runs folder; a run
    // that pauses on a failure is ended there.
    TRunResult Run(const TRouteSettings& ARoute, const QStringList& ARecipients)
    {
        TFunctionDeliverer Deliverer([](const TDeliveryRequest& ARequest) {
            return DeliverViaSmtp(ARequest.Route.Smtp, ARequest.Mail, ARequest.Body);
        });
        const TFixedRecipients Recipients(ARecipients);
        // The route callback holds its own copy of ARoute, so the run sees the same refresh token
        // however often it asks, even after the provider has rotated it.
        TMailingRun Run(Deliverer, Recipients, {[] { return 0; }, [ARoute] { return ARoute; }});
        TRunResult Result;
        // Cuts the prefix off each log line: "x> Paused: y" is kept as "Paused: y". A line without
        // "> " would be kept as an empty string.
        QObject::connect(&Run, &TMailingRun::LogLine,
                         [&](const QString& AText) { Result.Log << AText.section("> ", 1); });
        // A paused run would wait for somebody to decide and the event loop below would not
        // return, so the pause is noted first and the run is then aborted.
        QObject::connect(&Run, &TMailingRun::StateChanged, [&](TMailingRun::TState) {
            if (Run.PausedOnFailure()) {
                Result.PausedOnFailure = true;
                Run.Abort();
            }
        });
        QObject::connect(&Run, &TMailingRun::Ended, &QCoreApplication::quit);
        TRunPlan Plan;
        Plan.Mail.SetValue(QStringLiteral("sender"), QStringLiteral("ann@example.test"));
        Plan.Mail.SetValue(QStringLiteral("subject"), QStringLiteral("OAuth"));
        Plan.Body = {QStringLiteral("Hello.")};
        // One pass for each address, so two recipients give two deliveries.
        Plan.Passes = int(ARecipients.size());
        // The record is built from the plan's mail and body, so it has to come before the plan is
        // moved into Start. It also receives the route with its refresh token, which gives the
        // later search for tokens in the journal something to find.
        TRunRecord Record{Plan.Mail, Plan.Body, ARoute, ARecipients};
        Plan.Journal = TRunJournal::Create(FRuns.path(), Record, QDateTime::currentDateTime());
        Run.Start(std::move(Plan));
        // A run that ended inside Start has already called quit, and a quit before exec has no
        // effect: entering the loop then would block forever.
        if (Run.Active())
            QCoreApplication::exec();
        Result.Delivered = Run.Delivered();
        return Result;
    }

    // Every file Corvelle wrote in the runs folder, and the settings file AWrite saves.
    QByteArray WrittenByCorvelle(const TRouteSettings& ARoute) const
    {
        TMainSettings Settings;
        Settings.UseSmtp = true;
        Settings.UseMapi = false;
        Settings.SmtpHost = ARoute.Smtp.Host;
        Settings.SmtpUser = ARoute.Smtp.Username;
        Settings.SmtpAuthentication = TSmtpAuthentication::OAuth2;
        Settings.OAuth = ARoute.Smtp.OAuth;
        // The route still holds the token from the sign-in. Asking the store for its successor
        // means that the token in current use is the one handed to the settings writer.
        Settings.OAuth.RefreshToken =
            TOAuthTokenStore::Instance().NewestRefreshToken(ARoute.Smtp.OAuth.RefreshToken);
        const QString Path = FRuns.filePath(QStringLiteral("corvelle.ini"));
        TCvIniFile File(Path);
        EXPECT_EQ(WriteMainSettings(File, Settings, false), QString());
        // Has to precede the directory walk, so that the settings file is among the files read.
        File.UpdateFile();
        QByteArray All;
        // The walk goes into subfolders, which takes in the config folder that FConfig places
        // below FRuns. The line break after each file keeps the end of one and the start of the
        // next from joining into a false match.
        QDirIterator Files(FRuns.path(), QDir::Files, QDirIterator::Subdirectories);
        while (Files.hasNext())
            All += CvReadFile(Files.next()) + '\n';
        return All;
    }

    static void ExpectNoSecretIn(const QStringList& ASecrets, const QByteArray& AText,
                                 const char* AWhere)
    {
        // With no secrets the loop would check nothing and the test would pass without proof. The
        // assertion leaves this helper only, not the test that called it.
        ASSERT_FALSE(ASecrets.isEmpty());
        for (const QString& Secret : ASecrets)
            EXPECT_FALSE(AText.contains(Secret.toUtf8())) << AWhere << " holds a token";
    }

    // Declared before FConfig, whose initializer asks it for a path. Members are destroyed in
    // reverse, so FConfig is gone before the folder is removed.
    QTemporaryDir FRuns;
    TScopedEnvironment FConfig{"XDG_CONFIG_HOME", FRuns.filePath("config").toLocal8Bit()};
};

// The access token lasts 62 s: the first delivery refreshes, the second uses it, and once it
// expires within the minute the next delivery refreshes again. No token shows anywhere.
TEST_F(TOAuthDeliveryTest, ARunDeliversWithXOAuth2AndRefreshesWhenTheTokenRunsOut)
{
    // With 62 s to live, the token has more than a minute left for the second delivery. After the
    // 2.5 s sleep about 59.5 s remain, which is under the minute, so the third delivery has to
    // refresh although the token has not expired yet.
    const TMockOAuthProvider Provider({QStringLiteral("--access-lifetime"), QStringLiteral("62")});
    const TDeliveryTestServer Server(TDeliveryServerKind::Tls, {},
                                     ServerOptions(Provider, {"XOAUTH2", "OAUTHBEARER"}));
    const TRouteSettings Settings = Route(Server, Provider, CvSignInForTest(Provider));

    TRunResult First = Run(Settings, {"a@example.test", "b@example.test"});
    EXPECT_EQ(First.Delivered, 2) << First.Log.join('\n').toStdString();
    QThread::msleep(2500);
    TRunResult Second = Run(Settings, {"c@example.test"});
    EXPECT_EQ(Second.Delivered, 1) << Second.Log.join('\n').toStdString();
    EXPECT_EQ(Server.StoredCount(), 3);

    // Three deliveries but two refreshes: a@ fetches a token, b@ reuses it and c@ fetches the
    // next. A third refresh would mean that the stored token was ignored, a single one that it was
    // used too close to its end.
    const QStringList Grants = Provider.Record().filter("grant_type=refresh_token");
    EXPECT_EQ(Grants.size(), 2) << Provider.Record().join('\n').toStdString();
    // Each delivery logs in once. The server was started with both mechanisms, so the absence of
    // OAUTHBEARER shows that XOAUTH2 is preferred when there is a choice.
    EXPECT_EQ(Server.Record().filter("AUTH").size(), 3);
    EXPECT_TRUE(Server.Record().filter("AUTH").filter("OAUTHBEARER").isEmpty());

    const QStringList Secrets = Provider.IssuedSecrets();
    ExpectNoSecretIn(Secrets, (First.Log + Second.Log).join('\n').toUtf8(), "the log");
    ExpectNoSecretIn(Secrets, WrittenByCorvelle(Settings), "the journal or settings file");
    ExpectNoSecretIn(Secrets, Server.Record().join('\n').toUtf8(), "the server's record");
    ExpectNoSecretIn(Secrets, Provider.Record().join('\n').toUtf8(), "the provider's record");
}

// A server that answers with the error challenge: the run pauses with the final reply and the
// challenge's status and scope.
TEST_F(TOAuthDeliveryTest, AnOAuthBearerErrorChallengePausesWithItsStatusAndScope)
{
    const TMockOAuthProvider Provider;
    const TDeliveryTestServer Server(TDeliveryServerKind::Tls, {},
                                     ServerOptions(Provider, {"OAUTHBEARER"}, true));
    // A fatal failure pauses before the next recipient: there is one.
    const TRunResult Result = Run(Route(Server, Provider, CvSignInForTest(Provider)),
                                  {"a@example.test", "b@example.test"});
    EXPECT_TRUE(Result.PausedOnFailure);
    EXPECT_EQ(Result.Delivered, 0);
    // The count is asserted because the next check indexes the list, and an empty one would be
    // read out of bounds.
    const QStringList Paused = Result.Log.filter("Paused: ");
    ASSERT_EQ(Paused.size(), 1) << Result.Log.join('\n').toStdString();
    EXPECT_TRUE(Paused[0].contains("535 5.7.8 Authentication credentials invalid (OAuth error: "
                                   "status invalid_token, scope https://mail.example.test/smtp)"))
        << Paused[0].toStdString();
    EXPECT_EQ(Server.StoredCount(), 0);
}

// A refresh token the provider revoked, or one it replaced (rotation) and so revoked: the run
// pauses and says to sign in again; the newest token is the one kept and used.
TEST_F(TOAuthDeliveryTest, ARevokedRefreshTokenPausesTheRunWithSignInAgain)
{
    const TMockOAuthProvider Provider({QStringLiteral("--rotate")});
    const TDeliveryTestServer Server(TDeliveryServerKind::Tls, {},
                                     ServerOptions(Provider, {"XOAUTH2"}));
    // Settings keeps this first token throughout the test. The rotation during the first run is
    // known only to the token store, which leads from Token to Rotated.
    const QString Token = CvSignInForTest(Provider);
    const TRouteSettings Settings = Route(Server, Provider, Token);
    EXPECT_EQ(Run(Settings, {"a@example.test"}).Delivered, 1);
    const QString Rotated = TOAuthTokenStore::Instance().NewestRefreshToken(Token);
    EXPECT_NE(Rotated, Token);
    EXPECT_TRUE(Provider.RefreshTokens().contains(Rotated));

    Provider.Revoke(Rotated);
    // The access token from the first run could still be valid. Unless it is dropped, the second
    // run would deliver with it and never present the revoked refresh token.
    TOAuthTokenStore::Instance().ForgetAccessToken(Rotated);
    const TRunResult Result = Run(Settings, {"b@example.test", "c@example.test"});
    EXPECT_TRUE(Result.PausedOnFailure);
    const QStringList Paused = Result.Log.filter("Paused: ");
    ASSERT_EQ(Paused.size(), 1) << Result.Log.join('\n').toStdString();
    EXPECT_TRUE(Paused[0].endsWith(
        "Paused: Sign in again: invalid_grant: The refresh token was revoked or is unknown."))
        << Paused[0].toStdString();
    // The revoked token was the newest one; the first was never sent again.
    EXPECT_EQ(Provider.Record().filter("grant_type=refresh_token").size(), 2);
    ExpectNoSecretIn(Provider.IssuedSecrets(), Result.Log.join('\n').toUtf8(), "the log");
}

// The settings check logs in as a delivery does; a cancelled check asks the provider nothing.
TEST_F(TOAuthDeliveryTest, TheSettingsCheckLogsInWithOAuthAndACancelledOneRefreshesNothing)
{
    const TMockOAuthProvider Provider;
    const TDeliveryTestServer Server(TDeliveryServerKind::Tls, {},
                                     ServerOptions(Provider, {"OAUTHBEARER"}));
    const TRouteSettings Settings = Route(Server, Provider, CvSignInForTest(Provider));
    {
        // The refresh token is good and the provider is running, so the exception can only come
        // from the cancellation. The block ends the scope before the real check below, which would
        // otherwise run as cancelled too.
        TCvCancellation Cancellation;
        Cancellation.Cancel();
        const TCvCancellationScope Scope(Cancellation);
        EXPECT_THROW(CvOAuthAccessToken(Settings.Smtp.OAuth), ECvCancelled);
        EXPECT_TRUE(Provider.Record().filter("grant_type=refresh_token").isEmpty());
    }
    const TSettingsCheck Check = CvCheckSettings(Settings, {});
    EXPECT_TRUE(Check.Works) << Check.Lines.join('\n').toStdString();
    EXPECT_TRUE(Check.Lines.contains("Login: accepted for ann@example.test (OAuth 2.0)."))
        << Check.Lines.join('\n').toStdString();
    // value(0) yields an empty string when the server saw no login, so the comparison fails
    // cleanly where an index would go out of bounds.
    EXPECT_EQ(Server.Record().filter("AUTH").value(0), "AUTH OAUTHBEARER");
}

// A settings file of before OAuth 2.0 (password only) reads as password authentication and
// delivers with AUTH LOGIN as it did.
TEST_F(TOAuthDeliveryTest, AnOlderPasswordSettingsFileDeliversAsBefore)
{
    const TDeliveryTestServer Server(TDeliveryServerKind::TlsWithLogin);
    const QString Path = FRuns.filePath(QStringLiteral("old.ini"));
    {
        TCvIniFile File(Path);
        // The list names no authentication method, which is what makes the file an old one. Each
        // pair deduces to const char* and QString, since the key literals decay, so keys of
        // different length still form one list.
        for (const auto& [Key, Value] : {std::pair{"use_mapi", QStringLiteral("0")},
                                         std::pair{"use_smtp", QStringLiteral("1")},
                                         std::pair{"smtp_host", QStringLiteral("localhost")},
                                         std::pair{"smtp_port", QString::number(Server.Port())},
                                         std::pair{"smtp_explicit_tls", QStringLiteral("1")},
                                         std::pair{"smtp_user", TDeliveryTestServer::User},
                                         std::pair{"smtp_pass", TDeliveryTestServer::Password}})
            File.WriteString(QStringLiteral("settings"), QLatin1String(Key), Value);
        // The file must be written before ReadMainSettings opens the same path through a second
        // object.
        File.UpdateFile();
    }
    TMainSettings Settings;
    ReadMainSettings(TCvIniFile(Path), Settings);
    EXPECT_EQ(Settings.SmtpAuthentication, TSmtpAuthentication::Password);
    // The route comes from the settings as read, not from the Route helper, so the conversion the
    // program uses is tested as well.
    const TRunResult Result = Run(CvRouteSettingsOf(Settings), {"a@example.test"});
    EXPECT_EQ(Result.Delivered, 1) << Result.Log.join('\n').toStdString();
    EXPECT_EQ(Server.Record().filter("AUTH").value(0), "AUTH LOGIN");
}

} // namespace
