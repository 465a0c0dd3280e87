#pragma once
// Defines TOAuthSignIn: one interactive OAuth 2.0 sign-in (authorization code flow for native
// apps): PKCE with S256, a loopback redirect on 127.0.0.1 with a port the system picks, a random
// state checked on return, the authorization URL opened by the given browser function. Runs on
// the thread that owns it without blocking it (event-driven); gives up after five minutes.
//
// Untrusted: everything the loopback listener receives and the token endpoint's answer.
// Secrets: the refresh token leaves only through Finished; neither it, the code, the verifier
// nor the client secret appear in any error text.

#include "mailing/oauth/OAuthSettings.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

#include <memory>

class QTcpSocket;
class QUrlQuery;

class TOAuthSignIn : public QObject {
    Q_OBJECT
public:
    // Opens a URL in the user's browser; false when it could not. The window passes
    // QDesktopServices::openUrl, so $BROWSER and xdg-open are honoured.
    using TOpenBrowser = std::function<bool(const QUrl&)>;

    TOAuthSignIn(const TOAuthSettings& ASettings, TOpenBrowser AOpenBrowser,
                 QObject* AParent = nullptr);
    ~TOAuthSignIn() override;

    // Starts the sign-in; Finished follows exactly once, later, from the event loop (never from
    // within Start, Cancel or a handler of its sockets and replies), so that a receiver may open
    // a modal box or delete the sign-in.
    void Start();
    // Ends a sign-in under way: Finished(false, "", "The sign-in was cancelled."), queued.
    void Cancel();
    // How long Start waits for the browser's answer and the token (5 minutes unless set before
    // Start; tests shorten it).
    void SetTimeLimitMs(int AMilliseconds);

signals:
    // On success ARefreshToken holds the new refresh token and AError is empty; on failure
    // ARefreshToken is empty and AError says why, for the user.
    void Finished(bool ASuccess, const QString& ARefreshToken, const QString& AError);

private:
    // Starts listening and opens the browser; the reason it could not, else empty.
    QString Begin();
    QUrl AuthorizationUrl() const;
    void Accept();
    void Read(QTcpSocket& ASocket);
    void Redirected(QTcpSocket& ASocket, const QUrlQuery& AQuery);
    void TokenAnswered();
    void Finish(bool ASuccess, const QString& ARefreshToken, const QString& AError);

    struct TState;
    std::unique_ptr<TState> F;
};
