// The OAuth 2.0 sign-in on the Settings tab: the provider presets, the sign-in in the browser and
// the refresh token it yields. The token is a secret: it is never shown, and leaves the window
// only with the settings (to the secret store) and the route of a delivery.
#include "app/u_main.h"

#include "mailing/oauth/OAuthSignIn.h"
#include "mailing/oauth/OAuthTokenStore.h"
#include "mailing/settings/SettingsAutosave.h"
#include "platform/ui/CvUserInterface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The authentication choice's items: "Password", then "OAuth 2.0".
constexpr int OAuthIndex = 1;
const QString CustomProvider = QStringLiteral("Custom");

} // namespace

TSmtpAuthentication Tf_main::ShownAuthentication() const
{
    return ComboAuthentication->currentIndex() == OAuthIndex ? TSmtpAuthentication::OAuth2
                                                             : TSmtpAuthentication::Password;
}

TOAuthSettings Tf_main::ShownOAuthFields() const
{
    TOAuthSettings OAuth;
    OAuth.Provider = ComboProvider->currentText();
    OAuth.AuthorizationUrl = EditAuthorizationUrl->text();
    OAuth.TokenUrl = EditTokenUrl->text();
    OAuth.ClientId = EditClientId->text();
    OAuth.ClientSecret = EditClientSecret->text();
    OAuth.Scope = EditScope->text();
    return OAuth;
}

void Tf_main::ShowAuthentication()
{
    ComboAuthentication->setCurrentIndex(
        FSession.Authentication() == TSmtpAuthentication::OAuth2 ? OAuthIndex : 0);
    if (ShownOAuthFields() != FSession.OAuthFields())
        ShowOAuthFields(FSession.OAuthFields());
}

// A provider the list does not know keeps its fields under "Custom".
void Tf_main::ShowOAuthFields(const TOAuthSettings& AOAuth)
{
    {
        const QSignalBlocker Blocker(ComboProvider);
        const int Index = ComboProvider->findText(AOAuth.Provider);
        ComboProvider->setCurrentIndex(Index >= 0 ? Index
                                                  : ComboProvider->findText(CustomProvider));
    }
    EditAuthorizationUrl->setText(AOAuth.AuthorizationUrl);
    EditTokenUrl->setText(AOAuth.TokenUrl);
    EditClientId->setText(AOAuth.ClientId);
    EditClientSecret->setText(AOAuth.ClientSecret);
    EditScope->setText(AOAuth.Scope);
    // Long addresses show from their start, which says whose they are.
    for (QLineEdit* Field : {EditAuthorizationUrl, EditTokenUrl, EditScope})
        Field->setCursorPosition(0);
}

void Tf_main::ComboAuthenticationChange()
{
    RefreshSignIn();
}

// A named provider brings its endpoints, scope and client (a secret belongs to the client it was
// issued for, so it goes too); "Custom" keeps what the fields hold, to be edited.
void Tf_main::ComboProviderChange()
{
    const QString Provider = ComboProvider->currentText();
    TOAuthSettings Fields = ShownOAuthFields();
    if (Provider != CustomProvider)
        Fields = CvOAuthPreset(Provider);
    FSession.SetOAuthFields(Fields);
    RefreshSignIn();
}

// Offered, never forced: only this button changes the server fields.
void Tf_main::ButtonProviderServerClick()
{
    const TSmtpServerPreset Preset = CvSmtpServerPreset(ComboProvider->currentText());
    if (Preset.Host.isEmpty())
        return;
    FSession.SetHost(Preset.Host);
    FSession.SetPort(SmtpPortOrZero(Preset.Port));
    FSession.SetExplicitTls(Preset.ExplicitTLS);
}

// The same button cancels the sign-in under way. The browser is opened through the seam (the
// desktop's handler, which honours $BROWSER).
void Tf_main::ButtonSignInClick()
{
    if (FSignIn) {
        FSignInCancelled = true;
        FSignIn->Cancel();
        return;
    }
    TOAuthSettings OAuth = FSession.OAuthFields();
    OAuth.RefreshToken.clear();
    FSignInFor = FSession.CurrentSignInFor();
    FSignInCancelled = false;
    FSignIn = std::make_unique<TOAuthSignIn>(
        OAuth, [this](const QUrl& AUrl) { return FUI.OpenUrl(AUrl); });
    connect(FSignIn.get(), &TOAuthSignIn::Finished, this,
            [this](bool ASuccess, const QString& ARefreshToken, const QString& AError) {
                FUI.Guarded([&] { SignInFinished(ASuccess, ARefreshToken, AError); });
            });
    FSignIn->Start();
    RefreshSignIn();
}

// From the event loop (the sign-in queues Finished); the sign-in object goes once control is back
// there.
void Tf_main::SignInFinished(bool ASuccess, const QString& ARefreshToken, const QString& AError)
{
    if (FSignIn)
        FSignIn.release()->deleteLater();
    if (ASuccess)
        FSession.SetSignIn(ARefreshToken, FSignInFor);
    RefreshSignIn();
    if (ASuccess || FSignInCancelled)
        return;
    // The box, whose loop runs everything else, comes once the sign-in's signal is over.
    const QString Text = QStringLiteral("The sign-in failed. ") + AError;
    QMetaObject::invokeMethod(
        this,
        [this, Text] {
            if (!FUI.Terminated())
                FUI.Guarded([&] { FUI.ShowMessage(TCvMessageKind::Error, Text); });
        },
        Qt::QueuedConnection);
}

void Tf_main::RefreshSignIn()
{
    const bool OAuth = FSession.Authentication() == TSmtpAuthentication::OAuth2;
    const bool SigningIn = FSignIn != nullptr;
    Label15->setEnabled(!OAuth);
    Edit7->setEnabled(!OAuth);
    ComboAuthentication->setEnabled(!SigningIn);
    for (QWidget* Control : std::initializer_list<QWidget*>{
             LabelProvider, ComboProvider, LabelAuthorizationUrl, EditAuthorizationUrl,
             LabelTokenUrl, EditTokenUrl, LabelClientId, EditClientId, LabelClientSecret,
             EditClientSecret, LabelScope, EditScope})
        Control->setEnabled(OAuth && !SigningIn);
    const TSmtpServerPreset Server = CvSmtpServerPreset(ComboProvider->currentText());
    ButtonProviderServer->setEnabled(OAuth && !Server.Host.isEmpty());
    ButtonProviderServer->setToolTip(
        Server.Host.isEmpty()
            ? QString()
            : QStringLiteral("Host %1, port %2%3")
                  .arg(Server.Host, Server.Port,
                       Server.ExplicitTLS ? QStringLiteral(", Explicit TLS") : QString()));
    ButtonSignIn->setText(SigningIn ? QStringLiteral("Cancel Sign-In") : QStringLiteral("Sign In"));
    ButtonSignIn->setEnabled(SigningIn || (OAuth && !EditClientId->text().trimmed().isEmpty()));
    LabelSignInStatus->setText(OAuth ? SignInStatus() : QString());
}

QString Tf_main::SignInStatus() const
{
    if (FSignIn)
        return QStringLiteral("Waiting for the sign-in in the browser...");
    if (EditClientId->text().trimmed().isEmpty()) {
        const QString Provider = ComboProvider->currentText();
        return QStringLiteral("A client ID must be registered with %1 and entered above.")
            .arg(Provider == CustomProvider ? QStringLiteral("the provider") : Provider);
    }
    if (FSession.SignInOutdated())
        return QStringLiteral(
            "Sign in again: the client ID or token URL changed since the sign-in.");
    if (FSession.RefreshToken().isEmpty())
        return QStringLiteral("Not signed in.");
    if (FSession.User().isEmpty())
        return QStringLiteral("Signed in. Enter the account's user name in User.");
    return QStringLiteral("Signed in as ") + FSession.User();
}

// A sign-in still under way when the window closes has nothing to give any more.
void Tf_main::StopSignIn() noexcept
{
    if (!FSignIn)
        return;
    FSignIn->disconnect(this);
    FSignIn.reset();
}

// A refresh token the provider rotated during a delivery (on its worker) is saved at once, from
// the event loop: the window may be killed before its next save, and the old token is revoked.
void Tf_main::StoreRotatedTokens()
{
    TOAuthTokenStore::Instance().SetRotatedListener([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FAutosave && !FClosing)
                    FAutosave->SaveNow();
            },
            Qt::QueuedConnection);
    });
}

// Before the window goes: once this returns, no delivery's worker refers to it any more.
void Tf_main::StopStoringRotatedTokens() noexcept
{
    TOAuthTokenStore::Instance().SetRotatedListener({});
}
