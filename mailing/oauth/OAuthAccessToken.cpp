#include "mailing/oauth/OAuthAccessToken.h"

#include "mailing/oauth/OAuthTokenEndpoint.h"
#include "mailing/oauth/OAuthTokenStore.h"
#include "platform/CvCancellation.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <mutex>

namespace {

// A provider that does not say how long its token lasts: used for this long at most.
constexpr qint64 AssumedLifetimeSec = 300;

std::mutex& RefreshLock()
{
    static std::mutex Lock;
    return Lock;
}

// Posts the refresh and waits for the answer, the time limit or the cancellation.
TOAuthTokenReply RequestRefresh(const TOAuthSettings& ASettings, int ATimeoutMs)
{
    const TCvCancellation* Cancellation = TCvCancellation::Current();
    if (Cancellation)
        Cancellation->Check();
    QNetworkAccessManager Manager;
    std::unique_ptr<QNetworkReply> Reply(CvPostTokenRequest(
        Manager, QUrl(ASettings.TokenUrl), CvRefreshTokenBody(ASettings), ATimeoutMs));
    QEventLoop Loop;
    QObject::connect(Reply.get(), &QNetworkReply::finished, &Loop, &QEventLoop::quit);
    QTimer Limit;
    Limit.setSingleShot(true);
    QObject::connect(&Limit, &QTimer::timeout, Reply.get(), &QNetworkReply::abort);
    Limit.start(ATimeoutMs);
    std::unique_ptr<QSocketNotifier> Cancelled;
    if (Cancellation) {
        Cancelled =
            std::make_unique<QSocketNotifier>(Cancellation->WaitHandle(), QSocketNotifier::Read);
        QObject::connect(Cancelled.get(), &QSocketNotifier::activated, Reply.get(),
                         &QNetworkReply::abort);
    }
    if (!Reply->isFinished())
        Loop.exec();
    if (Cancelled)
        Cancelled->setEnabled(false);
    if (Cancellation)
        Cancellation->Check();
    return CvReadTokenReply(*Reply, {ASettings.RefreshToken, ASettings.ClientSecret});
}

} // namespace

QString CvOAuthAccessToken(const TOAuthSettings& ASettings, int ATimeoutMs)
{
    if (ASettings.RefreshToken.isEmpty())
        throw ECvOAuthTokenError(QStringLiteral(
            "Sign in again: no sign-in is stored for this account (Sign In on the Settings tab)."));
    if (!CvOAuthEndpointAllowed(QUrl(ASettings.TokenUrl)))
        throw ECvOAuthTokenError(QStringLiteral("The token URL must be an https address (http only "
                                                "on this computer's loopback address)."));
    TOAuthTokenStore& Store = TOAuthTokenStore::Instance();
    const std::lock_guard Guard(RefreshLock());
    TOAuthSettings Settings = ASettings;
    Settings.RefreshToken = Store.NewestRefreshToken(ASettings.RefreshToken);
    const QString Cached = Store.AccessToken(Settings.RefreshToken, CvOAuthExpiryMarginSec);
    if (!Cached.isEmpty())
        return Cached;
    const TOAuthTokenReply Answer = RequestRefresh(Settings, ATimeoutMs);
    if (!Answer.Success)
        throw ECvOAuthTokenError(Answer.GrantRefused
                                     ? QStringLiteral("Sign in again: ") + Answer.ProviderError
                                     : Answer.Error);
    Store.Remember(Settings.RefreshToken, Answer.AccessToken,
                   Answer.ExpiresInSec > 0 ? Answer.ExpiresInSec : AssumedLifetimeSec,
                   Answer.RefreshToken);
    return Answer.AccessToken;
}
