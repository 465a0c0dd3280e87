// The interactive sign-in against the mock provider, with the stand-in browser that $BROWSER
// would name: PKCE, the loopback redirect, the state check and the code exchange.

#include "CvTestServerProcess.h"
#include "MockOAuthProvider.h"

#include "mailing/oauth/OAuthSignIn.h"

#include "tests/support/CvQtPrinters.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Finished counts the signals instead of noting that one came, so that a sign-in which reports
// twice can be told from a correct one.
struct TSignInResult {
    int Finished = 0;
    bool Success = false;
    QString RefreshToken;
    QString Error;
};

// Runs the sign-in until it finishes (or 30 s pass: the test fails then). AWhileRunning acts on
// it once started.
TSignInResult SignIn(TOAuthSignIn& ASignIn,
                     const std::function<void(TOAuthSignIn&)>& AWhileRunning = {})
{
    TSignInResult Result;
    QEventLoop Loop;
    QObject::connect(&ASignIn, &TOAuthSignIn::Finished,
                     [&](bool ASuccess, const QString& AToken, const QString& AError) {
                         ++Result.Finished;
                         Result.Success = ASuccess;
                         Result.RefreshToken = AToken;
                         Result.Error = AError;
                         Loop.quit();
                     });
    // Start must return before Finished is emitted, even for an error known at once, such as an
    // unusable URL. The check stands before AWhileRunning because a cancel there may finish the
    // sign-in directly.
    ASignIn.Start();
    EXPECT_EQ(Result.Finished, 0) << "Finished came from within Start";
    if (AWhileRunning)
        AWhileRunning(ASignIn);
    // Loop is the timer's context object, so a timer still pending when this function returns dies
    // with the loop and cannot touch it afterwards.
    QTimer::singleShot(30000, &Loop, [&] {
        ADD_FAILURE() << "the sign-in did not finish";
        Loop.quit();
    });
    // If AWhileRunning already brought the end, quit was called with no loop running and had no
    // effect. Entering the loop would then wait out the full 30 s and report a false failure.
    if (Result.Finished == 0)
        Loop.exec();
    // Nothing more may follow, whatever is still under way.
    QCoreApplication::processEvents();
    // Keeps events flowing for another 100 ms. A second Finished in that time raises the count to
    // 2 and fails the check below.
    QTimer::singleShot(100, &Loop, &QEventLoop::quit);
    Loop.exec();
    EXPECT_EQ(Result.Finished, 1);
    return Result;
}

// The sign-in's network objects want the application object to exist before them.
class TOAuthSignInTest : public ::testing::Test {
protected:
    void SetUp() override { CvOAuthTestApplication(); }
};

// Tells whether a code was ever sent for exchange, granted or not. An empty record gives false.
bool RecordHasTokenRequest(const QStringList& ARecord)
{
    for (const QString& Line : ARecord)
        if (Line.startsWith("POST /token"))
            return true;
    return false;
}

TEST_F(TOAuthSignInTest, TheBrowserBringsBackACodeThatBecomesARefreshToken)
{
    const TMockOAuthProvider provider;
    ASSERT_NE(provider.Port(), 0);
    TOAuthSignIn signIn(provider.Settings(), CvOpenTestBrowser);
    const TSignInResult result = SignIn(signIn);
    ASSERT_TRUE(result.Success) << result.Error.toStdString();
    EXPECT_TRUE(result.Error.isEmpty());
    EXPECT_TRUE(provider.RefreshTokens().contains(result.RefreshToken));

    // The provider saw PKCE S256 and a loopback redirect, then one token request it granted.
    const QStringList record = provider.Record();
    // Exactly two requests, one in the browser and one for the token. This is an assertion because
    // the lines below index the record.
    ASSERT_EQ(record.size(), 2) << record.join('\n').toStdString();
    EXPECT_TRUE(record[0].startsWith("GET /authorize")) << record[0].toStdString();
    EXPECT_TRUE(record[0].contains("code_challenge_method=S256")) << record[0].toStdString();
    // The expected text stops before the port, which is not fixed.
    EXPECT_TRUE(record[0].contains("redirect_uri=http://127.0.0.1:")) << record[0].toStdString();
    EXPECT_TRUE(record[1].startsWith("POST /token")) << record[1].toStdString();
    EXPECT_TRUE(record[1].contains("grant_type=authorization_code")) << record[1].toStdString();
    EXPECT_TRUE(record[1].endsWith("-> 200")) << record[1].toStdString();
}

// What the provider refuses and what the program refuses itself end the sign-in without a token
// and without any of the sign-in's secrets in the error text.
TEST_F(TOAuthSignInTest, AWrongStateOrVerifierEndsWithoutAToken)
{
    // The two rows fail at different points. A foreign state is noticed by the program itself, so
    // the code must not be sent on; a wrong challenge shows up only when the provider compares it
    // with the verifier, so there a token request is expected.
    const struct {
        const char* Option;
        const char* Error;
        bool TokenRequested;
    } rows[] = {
        {"--wrong-state", "does not belong to this sign-in (its state differs)", false},
        {"--wrong-challenge", "The code verifier does not match the challenge.", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Option);
        // A new provider for each row starts with an empty record, so a token request from one row
        // cannot count for the next.
        const TMockOAuthProvider provider({QString::fromLatin1(row.Option)});
        TOAuthSignIn signIn(provider.Settings(), CvOpenTestBrowser);
        const TSignInResult result = SignIn(signIn);
        EXPECT_FALSE(result.Success);
        EXPECT_TRUE(result.RefreshToken.isEmpty());
        EXPECT_TRUE(result.Error.contains(QLatin1String(row.Error))) << result.Error.toStdString();
        EXPECT_EQ(RecordHasTokenRequest(provider.Record()), row.TokenRequested);
        for (const QString& secret : provider.IssuedSecrets())
            EXPECT_FALSE(result.Error.contains(secret)) << result.Error.toStdString();
    }
}

// Each row spoils one field of settings that otherwise fit the provider, so the error can be put
// down to that field. The error must still arrive through Finished after Start has returned, as
// SignIn checks.
TEST_F(TOAuthSignInTest, SettingsThatCannotWorkEndItBeforeAnyBrowserOpens)
{
    const TMockOAuthProvider provider;
    const struct {
        std::function<void(TOAuthSettings&)> Spoil;
        const char* Error;
    } rows[] = {
        {[](TOAuthSettings& S) { S.TokenUrl = "http://id.example.org/token"; },
         "The token URL must be an https address"},
        {[](TOAuthSettings& S) { S.AuthorizationUrl = "http://192.0.2.1/authorize"; },
         "The authorization URL must be an https address"},
        {[](TOAuthSettings& S) { S.ClientId.clear(); },
         "Enter the client ID registered with the provider."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Error);
        // A fresh copy for each row, so that the damage of earlier rows does not add up.
        TOAuthSettings settings = provider.Settings();
        row.Spoil(settings);
        bool browserOpened = false;
        // The assignment is also the return value: if the browser were opened after all, the
        // callback would report success and leave its mark.
        TOAuthSignIn signIn(settings, [&](const QUrl&) { return browserOpened = true; });
        const TSignInResult result = SignIn(signIn);
        EXPECT_FALSE(result.Success);
        EXPECT_TRUE(result.Error.startsWith(QLatin1String(row.Error)))
            << result.Error.toStdString();
        EXPECT_FALSE(browserOpened);
    }
    // One provider serves all the rows, so this single check covers the three of them.
    EXPECT_TRUE(provider.Record().isEmpty());
}

// A browser that never comes back: the user cancels, or the time limit ends it.
TEST_F(TOAuthSignInTest, CancelOrTheTimeLimitEndsASignInWithoutAnswer)
{
    const TMockOAuthProvider provider;
    QUrl opened;
    // Reports that the browser opened but sends no redirect, which leaves the sign-in waiting. The
    // URL is kept to show that the sign-in really got that far.
    const auto neverAnswers = [&](const QUrl& AUrl) {
        opened = AUrl;
        return true;
    };
    {
        TOAuthSignIn signIn(provider.Settings(), neverAnswers);
        // The cancel follows Start directly, with no turn of the event loop between them.
        const TSignInResult result = SignIn(signIn, [](TOAuthSignIn& S) { S.Cancel(); });
        EXPECT_FALSE(result.Success);
        EXPECT_EQ(result.Error, "The sign-in was cancelled.");
    }
    EXPECT_TRUE(opened.toString().startsWith(provider.Settings().AuthorizationUrl + "?"));
    {
        TOAuthSignIn signIn(provider.Settings(), neverAnswers);
        // Set before SignIn calls Start. 300 ms is far below the 30 s guard in SignIn, so a limit
        // that does not work shows up as a sign-in that did not finish.
        signIn.SetTimeLimitMs(300);
        const TSignInResult result = SignIn(signIn);
        EXPECT_FALSE(result.Success);
        EXPECT_TRUE(result.Error.startsWith("The sign-in was given up"))
            << result.Error.toStdString();
    }
}

// A false from the callback must end the sign-in at once with its own message, without waiting for
// the time limit.
TEST_F(TOAuthSignInTest, ABrowserThatCannotOpenEndsTheSignIn)
{
    const TMockOAuthProvider provider;
    TOAuthSignIn signIn(provider.Settings(), [](const QUrl&) { return false; });
    const TSignInResult result = SignIn(signIn);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Error, "The browser could not be opened for the sign-in.");
}

// The browser brings the redirect back twice at once: the first read is the answer and the
// sign-in succeeds; the other gets an error page.
TEST_F(TOAuthSignInTest, OfTwoRedirectsArrivingTogetherTheFirstIsTakenAndTheOtherRefused)
{
    const TMockOAuthProvider provider;
    ASSERT_NE(provider.Port(), 0);
    QProcess browser;
    TOAuthSignIn signIn(provider.Settings(), [&](const QUrl& AUrl) {
        browser.start(QStringLiteral(CORVELLE_PYTHON),
                      {CvIntegrationFile(QStringLiteral("oauth_test_browser.py")),
                       QStringLiteral("--twice"), AUrl.toString(QUrl::FullyEncoded)});
        return true;
    });
    const TSignInResult result = SignIn(signIn);
    ASSERT_TRUE(result.Success) << result.Error.toStdString();
    EXPECT_TRUE(provider.RefreshTokens().contains(result.RefreshToken));
    ASSERT_TRUE(browser.state() == QProcess::NotRunning || browser.waitForFinished(30000));
    // Which of the two the loopback reads first is the system's choice.
    QStringList answers =
        QString::fromUtf8(browser.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    answers.sort();
    EXPECT_EQ(answers, QStringList({"HTTP/1.1 200 OK", "HTTP/1.1 400 Bad Request"}))
        << browser.readAllStandardError().toStdString();
}

} // namespace
