// The OAuth 2.0 part of the Settings tab: provider presets, what the fields allow under each
// authentication, the sign-in's status, and the sign-in kept across close and start.
#include "WindowFixture.h"

#include "mailing/oauth/OAuthTokenStore.h"
#include "mailing/settings/SettingsFile.h"
#include "platform/CvIniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using TOAuthSettingsTest = TWindowTest;

struct TFields {
    QString AuthorizationUrl;
    QString TokenUrl;
    QString ClientId;
    QString ClientSecret;
    QString Scope;
    bool operator==(const TFields&) const = default;
};

std::ostream& operator<<(std::ostream& AOut, const TFields& AFields)
{
    return AOut << AFields.AuthorizationUrl.toStdString() << " | " << AFields.TokenUrl.toStdString()
                << " | " << AFields.ClientId.toStdString() << " | "
                << (AFields.ClientSecret.isEmpty() ? "" : "<secret>") << " | "
                << AFields.Scope.toStdString();
}

TFields FieldsOf(const Tf_main& W)
{
    return {W.EditAuthorizationUrl->text(), W.EditTokenUrl->text(), W.EditClientId->text(),
            W.EditClientSecret->text(), W.EditScope->text()};
}

void Fill(Tf_main& W, const TFields& AFields)
{
    W.EditAuthorizationUrl->setText(AFields.AuthorizationUrl);
    W.EditTokenUrl->setText(AFields.TokenUrl);
    W.EditClientId->setText(AFields.ClientId);
    W.EditClientSecret->setText(AFields.ClientSecret);
    W.EditScope->setText(AFields.Scope);
}

void ChooseOAuth(Tf_main& W)
{
    W.ComboAuthentication->setCurrentText(QStringLiteral("OAuth 2.0"));
}

const TFields Typed = {"https://login.example.org/authorize", "https://login.example.org/token",
                       "typed-client", "typed-secret", "smtp offline"};

// The endpoints and scopes each provider documents; client IDs come from the build (empty unless
// it was given one).
TEST_F(TOAuthSettingsTest, AProviderChoiceFillsItsPresetAndCustomKeepsWhatWasTyped)
{
    Tf_main& W = Restart();
    ChooseOAuth(W);
    const struct {
        const char* Provider;
        const char* AuthorizationUrl;
        const char* TokenUrl;
        const char* Scope;
    } Rows[] = {
        {"Google", "https://accounts.google.com/o/oauth2/v2/auth",
         "https://oauth2.googleapis.com/token", "https://mail.google.com/"},
        {"Microsoft", "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
         "https://login.microsoftonline.com/common/oauth2/v2.0/token",
         "https://outlook.office.com/SMTP.Send offline_access"},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Provider);
        Fill(W, Typed);
        W.ComboProvider->setCurrentText(QStringLiteral("Custom"));
        EXPECT_EQ(FieldsOf(W), Typed);
        W.ComboProvider->setCurrentText(QString::fromLatin1(Row.Provider));
        EXPECT_EQ(FieldsOf(W), TFields({Row.AuthorizationUrl, Row.TokenUrl,
                                        CvOAuthPreset(Row.Provider).ClientId, "", Row.Scope}))
            << "the typed client and its secret go with the old provider";
    }
    Fill(W, Typed);
    W.ComboProvider->setCurrentText(QStringLiteral("Custom"));
    EXPECT_EQ(FieldsOf(W), Typed);
}

TEST_F(TOAuthSettingsTest, AFirstStartOffersPasswordAndTheMicrosoftPreset)
{
    Tf_main& W = Restart();
    EXPECT_EQ(W.ComboAuthentication->currentText(), "Password");
    EXPECT_EQ(W.ComboProvider->currentText(), "Microsoft");
    EXPECT_EQ(W.EditTokenUrl->text(), "https://login.microsoftonline.com/common/oauth2/v2.0/token");
    EXPECT_EQ(W.EditClientSecret->echoMode(), QLineEdit::Password);
}

// Under each authentication the fields it does not use are disabled; their values stay.
TEST_F(TOAuthSettingsTest, EachAuthenticationEnablesOnlyItsOwnFields)
{
    Tf_main& W = Restart();
    W.Edit7->setText(QStringLiteral("kept password"));
    W.EditClientId->setText(QStringLiteral("client"));
    for (const bool OAuth : {true, false, true}) {
        SCOPED_TRACE(OAuth ? "OAuth 2.0" : "Password");
        W.ComboAuthentication->setCurrentText(OAuth ? QStringLiteral("OAuth 2.0")
                                                    : QStringLiteral("Password"));
        EXPECT_EQ(W.Edit7->isEnabled(), !OAuth);
        for (QWidget* Field : std::initializer_list<QWidget*>{
                 W.ComboProvider, W.EditAuthorizationUrl, W.EditTokenUrl, W.EditClientId,
                 W.EditClientSecret, W.EditScope, W.ButtonProviderServer, W.ButtonSignIn})
            EXPECT_EQ(Field->isEnabled(), OAuth) << Field->objectName().toStdString();
        EXPECT_EQ(W.Edit7->text(), "kept password");
        EXPECT_EQ(W.LabelSignInStatus->text().isEmpty(), !OAuth);
    }
}

// Without a client ID nothing can sign in: the tab says what to do, and Sign In waits for it.
TEST_F(TOAuthSettingsTest, AnEmptyClientIdIsAskedForAndBlocksTheSignIn)
{
    Tf_main& W = Restart();
    ChooseOAuth(W);
    const struct {
        const char* Provider;
        const char* ClientId;
        const char* Status;
    } Rows[] = {
        {"Google", "", "A client ID must be registered with Google and entered above."},
        {"Custom", " ", "A client ID must be registered with the provider and entered above."},
        {"Custom", "my-client", "Not signed in."},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(std::string(Row.Provider) + " '" + Row.ClientId + "'");
        W.ComboProvider->setCurrentText(QString::fromLatin1(Row.Provider));
        W.EditClientId->setText(QString::fromLatin1(Row.ClientId));
        EXPECT_EQ(W.LabelSignInStatus->text(), Row.Status);
        EXPECT_EQ(W.ButtonSignIn->isEnabled(), QString::fromLatin1(Row.ClientId).trimmed() != "");
    }
}

// Choosing a provider leaves the server alone; the button puts its server in, and there is none
// to offer for a custom provider.
TEST_F(TOAuthSettingsTest, TheProvidersServerIsOfferedNeverForced)
{
    Tf_main& W = Restart();
    ChooseOAuth(W);
    W.Edit4->setText(QStringLiteral("mail.example.org"));
    W.Edit5->setText(QStringLiteral("465"));
    W.CheckBox1->setChecked(false);
    const struct {
        const char* Provider;
        const char* Host;
    } Rows[] = {{"Google", "smtp.gmail.com"}, {"Microsoft", "smtp.office365.com"}};
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Provider);
        W.ComboProvider->setCurrentText(QString::fromLatin1(Row.Provider));
        EXPECT_NE(W.Edit4->text(), Row.Host) << "not by the choice itself";
        ASSERT_TRUE(W.ButtonProviderServer->isEnabled());
        W.ButtonProviderServer->click();
        EXPECT_EQ(W.Edit4->text(), Row.Host);
        EXPECT_EQ(W.Edit5->text(), "587");
        EXPECT_TRUE(W.CheckBox1->isChecked());
        W.CheckBox1->setChecked(false);
    }
    W.ComboProvider->setCurrentText(QStringLiteral("Custom"));
    EXPECT_FALSE(W.ButtonProviderServer->isEnabled());
    EXPECT_EQ(W.Edit4->text(), "smtp.office365.com");
}

// Every choice and field as the user left it, the client secret never in clear.
TEST_F(TOAuthSettingsTest, TheChoiceAndFieldsSurviveARestart)
{
    const TFields Custom = {"http://127.0.0.1:8080/authorize", "http://127.0.0.1:8080/token",
                            "client-1", "Cl1ent=Secret \"x\"", "smtp offline_access"};
    Tf_main& W = Restart();
    ChooseOAuth(W);
    W.ComboProvider->setCurrentText(QStringLiteral("Custom"));
    Fill(W, Custom);
    W.Edit7->setText(QStringLiteral("old password"));

    Tf_main& R = Restart();
    EXPECT_EQ(R.ComboAuthentication->currentText(), "OAuth 2.0");
    EXPECT_EQ(R.ComboProvider->currentText(), "Custom");
    EXPECT_EQ(FieldsOf(R), Custom);
    EXPECT_EQ(R.Edit7->text(), "old password") << "the password stays for a return to it";
    EXPECT_FALSE(R.Edit7->isEnabled());
    CloseWindow();
    EXPECT_FALSE(ReadFile(SettingsPath()).contains("Cl1ent=Secret"));

    // Back to the password: the sign-in's fields stay for later.
    Restart().ComboAuthentication->setCurrentText(QStringLiteral("Password"));
    Tf_main& P = Restart();
    EXPECT_EQ(P.ComboAuthentication->currentText(), "Password");
    EXPECT_TRUE(P.Edit7->isEnabled());
    EXPECT_EQ(FieldsOf(P), Custom);
}

// A settings file from before OAuth 2.0: the password, and the first provider's preset.
TEST_F(TOAuthSettingsTest, AnOlderSettingsFileStartsWithThePassword)
{
    TCvIniFile File(SettingsPath());
    File.WriteString(QStringLiteral("settings"), QStringLiteral("smtp_user"),
                     QStringLiteral("alice"));
    File.WriteString(QStringLiteral("settings"), QStringLiteral("smtp_pass"),
                     QStringLiteral("plain-secret"));
    File.UpdateFile();
    Tf_main& W = Restart();
    EXPECT_EQ(W.ComboAuthentication->currentText(), "Password");
    EXPECT_EQ(W.Edit7->text(), "plain-secret");
    EXPECT_TRUE(W.Edit7->isEnabled());
    EXPECT_EQ(W.ComboProvider->currentText(), "Microsoft");
    EXPECT_EQ(W.EditScope->text(), "https://outlook.office.com/SMTP.Send offline_access");
}

class TSignedInTest : public TOAuthSettingsTest {
protected:
    // A settings file as a window leaves it after signing alice in with ARefreshToken.
    void StoreSignIn(const QString& ARefreshToken)
    {
        TMainSettings Stored;
        Stored.SmtpUser = QStringLiteral("alice@example.org");
        Stored.SmtpAuthentication = TSmtpAuthentication::OAuth2;
        Stored.OAuth = CvOAuthPreset(QStringLiteral("Custom"));
        Stored.OAuth.TokenUrl = QStringLiteral("https://login.example.org/token");
        Stored.OAuth.ClientId = QStringLiteral("client-1");
        Stored.OAuth.RefreshToken = ARefreshToken;
        TCvIniFile File(SettingsPath());
        WriteMainSettings(File, Stored, false);
        File.UpdateFile();
    }
    QString SavedRefreshToken() const
    {
        TMainSettings Saved;
        ReadMainSettings(TCvIniFile(SettingsPath()), Saved);
        return Saved.OAuth.RefreshToken;
    }
};

// A refresh token holds for the client it was issued to at the endpoint that issued it: the
// status follows the fields (a change back restores it), and only a token that still holds is
// saved. The user name only names the account.
TEST_F(TSignedInTest, ASignInHoldsForItsClientAndTokenEndpoint)
{
    StoreSignIn(QStringLiteral("stored-refresh-token"));
    Tf_main& W = Restart();
    EXPECT_EQ(W.LabelSignInStatus->text(), "Signed in as alice@example.org");
    W.Edit6->setText(QStringLiteral("bob@example.org"));
    EXPECT_EQ(W.LabelSignInStatus->text(), "Signed in as bob@example.org");

    const QString Again =
        QStringLiteral("Sign in again: the client ID or token URL changed since the sign-in.");
    for (QLineEdit* Field : {W.EditClientId, W.EditTokenUrl}) {
        SCOPED_TRACE(Field->objectName().toStdString());
        const QString Old = Field->text();
        Field->setText(Old + QStringLiteral("2"));
        EXPECT_EQ(W.LabelSignInStatus->text(), Again);
        Field->setText(Old);
        EXPECT_EQ(W.LabelSignInStatus->text(), "Signed in as bob@example.org");
    }
    W.EditScope->setText(QStringLiteral("other scope"));
    W.ComboProvider->setCurrentText(QStringLiteral("Custom"));
    EXPECT_EQ(W.LabelSignInStatus->text(), "Signed in as bob@example.org");
    W.ComboProvider->setCurrentText(QStringLiteral("Google"));
    EXPECT_EQ(W.LabelSignInStatus->text(), W.EditClientId->text().isEmpty()
                                               ? "A client ID must be registered with Google and "
                                                 "entered above."
                                               : Again);
    CloseWindow();

    EXPECT_TRUE(SavedRefreshToken().isEmpty()) << "a token for another client is not kept";
    EXPECT_FALSE(ReadFile(SettingsPath()).contains("stored-refresh-token"));
    EXPECT_FALSE(Restart().LabelSignInStatus->text().startsWith("Signed in"));
}

// A provider that rotates refresh tokens gave a new one during a run: that one is saved, the one
// the window started with may be revoked already.
TEST_F(TSignedInTest, TheRefreshTokenARunWasLastGivenIsSaved)
{
    StoreSignIn(QStringLiteral("first-refresh-token"));
    Tf_main& W = Restart();
    TOAuthTokenStore::Instance().Remember(QStringLiteral("first-refresh-token"),
                                          QStringLiteral("access-token"), 3600,
                                          QStringLiteral("rotated-refresh-token"));
    EXPECT_EQ(W.LabelSignInStatus->text(), "Signed in as alice@example.org");
    CloseWindow();
    EXPECT_TRUE(SavedRefreshToken() == "rotated-refresh-token") << "the newest is saved";
    EXPECT_EQ(Restart().LabelSignInStatus->text(), "Signed in as alice@example.org");
}

} // namespace
