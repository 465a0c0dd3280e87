// Sign In on the Settings tab against the mock provider of the integration tests, with the
// stand-in browser: the window answers throughout, the refresh token lands in the settings, a
// sign-in can be cancelled, and a failed one says why.
#include "WindowFixture.h"

#include "mailing/settings/SettingsFile.h"
#include "platform/CvIniFile.h"
#include "tests/integration/MockOAuthProvider.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

class TOAuthSignInWindowTest : public TWindowTest {
protected:
    // The Settings tab set up for AProvider's endpoints and client, as the user would type them.
    Tf_main& WindowFor(const TMockOAuthProvider& AProvider)
    {
        Tf_main& W = Restart();
        const TOAuthSettings Settings = AProvider.Settings();
        W.ComboAuthentication->setCurrentText(QStringLiteral("OAuth 2.0"));
        W.ComboProvider->setCurrentText(QStringLiteral("Custom"));
        W.EditAuthorizationUrl->setText(Settings.AuthorizationUrl);
        W.EditTokenUrl->setText(Settings.TokenUrl);
        W.EditClientId->setText(Settings.ClientId);
        W.EditScope->setText(Settings.Scope);
        W.Edit6->setText(QStringLiteral("alice@example.org"));
        return W;
    }

    // Runs the event loop until ADone holds; false when it did not within 30 s.
    bool PumpUntil(const std::function<bool()>& ADone)
    {
        const QDeadlineTimer Deadline(30000);
        while (!ADone()) {
            if (Deadline.hasExpired())
                return false;
            FUI.WaitForEvents(50);
        }
        return true;
    }

    // The address the window asked the desktop to open, once it has.
    QUrl BrowserUrl()
    {
        QUrl Url;
        EXPECT_TRUE(PumpUntil([&] {
            for (const TCvAsked& Asked : FUI.Asked())
                if (Asked.What == "url")
                    Url = QUrl(Asked.Text);
            return !Url.isEmpty();
        })) << "no browser was asked for";
        return Url;
    }

    bool SignInEnds(Tf_main& W)
    {
        return PumpUntil([&] { return W.ButtonSignIn->text() == "Sign In"; });
    }
};

TEST_F(TOAuthSignInWindowTest, ASignInInTheBrowserEndsSignedInAsTheUserAndIsSaved)
{
    const TMockOAuthProvider Provider;
    ASSERT_NE(Provider.Port(), 0);
    Tf_main& W = WindowFor(Provider);
    EXPECT_EQ(W.LabelSignInStatus->text(), "Not signed in.");

    W.ButtonSignIn->click();
    EXPECT_EQ(W.ButtonSignIn->text(), "Cancel Sign-In");
    EXPECT_TRUE(W.ButtonSignIn->isEnabled());
    EXPECT_FALSE(W.EditClientId->isEnabled()) << "the fields it started with stay";
    const QUrl Url = BrowserUrl();
    EXPECT_TRUE(Url.toString().startsWith(W.EditAuthorizationUrl->text()))
        << Url.toString().toStdString();
    ASSERT_TRUE(CvOpenTestBrowser(Url));
    ASSERT_TRUE(SignInEnds(W));

    EXPECT_EQ(W.LabelSignInStatus->text(), "Signed in as alice@example.org");
    EXPECT_TRUE(W.EditClientId->isEnabled());
    EXPECT_TRUE(FUI.Messages().isEmpty()) << FUI.Messages().join('\n').toStdString();
    ASSERT_EQ(Provider.RefreshTokens().size(), 1);

    CloseWindow();
    TMainSettings Saved;
    ReadMainSettings(TCvIniFile(SettingsPath()), Saved);
    // Compared, never printed: a token is a secret even here.
    EXPECT_TRUE(Saved.OAuth.RefreshToken == Provider.RefreshTokens()[0]) << "the token is saved";
    const QByteArray File = ReadFile(SettingsPath());
    for (const QString& Secret : Provider.IssuedSecrets())
        EXPECT_FALSE(File.contains(Secret.toUtf8())) << "no token in clear in the settings file";
    EXPECT_EQ(Restart().LabelSignInStatus->text(), "Signed in as alice@example.org");
}

// The address goes to the desktop as in the program, and the desktop to the browser $BROWSER
// names: the stand-in. Desktop services need a display: the CTest test
// SignInThroughTheBrowserOfBROWSER runs this under Xvfb with $BROWSER set; elsewhere it is skipped.
TEST_F(TOAuthSignInWindowTest, TheDesktopHandsTheAddressToTheBrowserOfBROWSER)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        qEnvironmentVariableIsEmpty("BROWSER"))
        GTEST_SKIP() << "needs a display with desktop services and $BROWSER";
    const TMockOAuthProvider Provider;
    ASSERT_NE(Provider.Port(), 0);
    Tf_main& W = WindowFor(Provider);
    FUI.UrlToTheDesktop = true;
    W.ButtonSignIn->click();
    ASSERT_TRUE(SignInEnds(W));
    EXPECT_EQ(W.LabelSignInStatus->text(), "Signed in as alice@example.org");
    EXPECT_TRUE(FUI.Messages().isEmpty()) << FUI.Messages().join('\n').toStdString();
    EXPECT_EQ(Provider.RefreshTokens().size(), 1);
}

// Cancelled by the user: no box, nothing asked of the token endpoint, and a sign-in held before
// stays as it was.
TEST_F(TOAuthSignInWindowTest, CancelEndsTheSignInWithoutABox)
{
    const TMockOAuthProvider Provider;
    ASSERT_NE(Provider.Port(), 0);
    Tf_main& W = WindowFor(Provider);
    W.ButtonSignIn->click();
    BrowserUrl(); // the user never signs in there
    W.ButtonSignIn->click();
    ASSERT_TRUE(SignInEnds(W));
    EXPECT_EQ(W.LabelSignInStatus->text(), "Not signed in.");
    EXPECT_TRUE(W.EditClientId->isEnabled());
    EXPECT_TRUE(FUI.Messages().isEmpty()) << FUI.Messages().join('\n').toStdString();
    for (const QString& Line : Provider.Record())
        EXPECT_FALSE(Line.startsWith("POST /token")) << Line.toStdString();
}

// A sign-in that fails says why, names no secret, and leaves the user not signed in.
TEST_F(TOAuthSignInWindowTest, AFailedSignInSaysWhyInABox)
{
    const struct {
        const char* Case;
        QStringList Options;
        bool BrowserOpens;
    } Cases[] = {
        {"no browser", {}, false},
        {"wrong state", {QStringLiteral("--wrong-state")}, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        FUI.ClearAsked();
        FUI.UrlOpens = Case.BrowserOpens;
        const TMockOAuthProvider Provider(Case.Options);
        ASSERT_NE(Provider.Port(), 0);
        Tf_main& W = WindowFor(Provider);
        W.ButtonSignIn->click();
        if (Case.BrowserOpens) {
            ASSERT_TRUE(CvOpenTestBrowser(BrowserUrl()));
        }
        ASSERT_TRUE(SignInEnds(W));
        // The box comes from the event loop, after the sign-in's signal.
        ASSERT_TRUE(PumpUntil([&] { return !FUI.Messages().isEmpty(); }));
        ASSERT_EQ(FUI.Messages().size(), 1);
        const QString Message = FUI.Messages()[0];
        EXPECT_TRUE(Message.startsWith("The sign-in failed. ")) << Message.toStdString();
        EXPECT_GT(Message.size(), QStringLiteral("The sign-in failed. ").size() + 5);
        for (const QString& Secret : Provider.IssuedSecrets())
            EXPECT_FALSE(Message.contains(Secret));
        EXPECT_EQ(W.LabelSignInStatus->text(), "Not signed in.");
    }
}

// A sign-in the provider refuses (the user pressed Deny) or a redirect with a foreign state,
// with the real modal box: its loop runs while the sign-in's sockets wind down. Ten times each,
// the window lives on and what was typed before is saved.
TEST_F(TOAuthSignInWindowTest, ARefusedSignInShowsItsBoxAndTheWindowLivesOn)
{
    FUI.RealMessageBoxes = true;
    const struct {
        const char* Case;
        const char* Option;
        const char* Says;
    } Cases[] = {
        {"access denied", "--deny", "The provider refused the sign-in: access_denied"},
        {"foreign state", "--wrong-state", "does not belong to this sign-in"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        const TMockOAuthProvider Provider({QString::fromLatin1(Case.Option)});
        ASSERT_NE(Provider.Port(), 0);
        Tf_main& W = WindowFor(Provider);
        for (int Try = 1; Try <= 10; ++Try) {
            SCOPED_TRACE(Try);
            FUI.ClearAsked();
            const QString Subject = QStringLiteral("Typed before sign-in %1").arg(Try);
            W.Edit2->setText(Subject);
            W.ButtonSignIn->click();
            ASSERT_TRUE(CvOpenTestBrowser(BrowserUrl()));
            ASSERT_TRUE(SignInEnds(W));
            ASSERT_TRUE(PumpUntil([&] { return !FUI.Messages().isEmpty(); }));
            EXPECT_TRUE(FUI.Messages()[0].contains(QLatin1String(Case.Says)))
                << FUI.Messages()[0].toStdString();
            // The box closes by itself; the window goes on from there.
            ASSERT_TRUE(PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }));
            FUI.WaitForEvents(50);
            EXPECT_EQ(W.LabelSignInStatus->text(), "Not signed in.");
        }
        CloseWindow();
        TMainSettings Saved;
        ReadMainSettings(TCvIniFile(SettingsPath()), Saved);
        EXPECT_EQ(Saved.Subject, "Typed before sign-in 10");
    }
}

} // namespace
