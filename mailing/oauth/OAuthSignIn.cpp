#include "mailing/oauth/OAuthSignIn.h"

#include "mailing/oauth/OAuthPkce.h"
#include "mailing/oauth/OAuthTokenEndpoint.h"
#include "platform/CvException.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

constexpr int DefaultTimeLimitMs = 5 * 60 * 1000;
constexpr int TokenRequestTimeoutMs = 60 * 1000;
// A browser's request line and headers; anything longer is not the redirect.
constexpr qsizetype LongestRequest = 16 * 1024;

const QByteArray ReceivedPage = QByteArrayLiteral(
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Corvelle</title></head><body>"
    "<p>Corvelle received the sign-in. You can close this window and return to Corvelle.</p>"
    "</body></html>");
const QByteArray RefusedPage = QByteArrayLiteral(
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Corvelle</title></head><body>"
    "<p>The sign-in did not succeed; Corvelle says why. You can close this window.</p>"
    "</body></html>");

void Answer(QTcpSocket& ASocket, const QByteArray& AStatus, const QByteArray& APage)
{
    ASocket.write("HTTP/1.1 " + AStatus +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                  "Connection: close\r\nContent-Length: " +
                  QByteArray::number(APage.size()) + "\r\n\r\n" + APage);
    ASocket.disconnectFromHost();
}

// What the browser asked for: the path and the decoded query of "GET <target> HTTP/1.x".
struct TRedirectRequest {
    bool Valid = false;
    QString Path;
    QUrlQuery Query;
};

TRedirectRequest ParseRequest(const QByteArray& AHead)
{
    TRedirectRequest Result;
    const QList<QByteArray> Parts = AHead.left(AHead.indexOf("\r\n")).split(' ');
    if (Parts.size() != 3 || Parts[0] != "GET" || !Parts[2].startsWith("HTTP/1."))
        return Result;
    const QByteArray& Target = Parts[1];
    const qsizetype QueryAt = Target.indexOf('?');
    Result.Path = QString::fromLatin1(Target.left(QueryAt));
    // Form encoding: '+' is a blank there.
    QByteArray Query = QueryAt < 0 ? QByteArray() : Target.mid(QueryAt + 1);
    Query.replace('+', "%20");
    Result.Query.setQuery(QString::fromLatin1(Query));
    Result.Valid = true;
    return Result;
}

QString Item(const QUrlQuery& AQuery, const char* AName)
{
    return AQuery.queryItemValue(QLatin1String(AName), QUrl::FullyDecoded);
}

} // namespace

struct TOAuthSignIn::TState {
    TOAuthSettings Settings;
    TOpenBrowser OpenBrowser;
    int TimeLimitMs = DefaultTimeLimitMs;
    QTcpServer Server;
    QNetworkAccessManager Network;
    QTimer Limit;
    TOAuthPkce Pkce;
    QByteArray State;
    QString RedirectUri;
    QString Code;
    QPointer<QNetworkReply> Reply;
    bool Started = false;
    bool Done = false;
};

TOAuthSignIn::TOAuthSignIn(const TOAuthSettings& ASettings, TOpenBrowser AOpenBrowser,
                           QObject* AParent)
    : QObject(AParent), F(std::make_unique<TState>())
{
    F->Settings = ASettings;
    F->OpenBrowser = std::move(AOpenBrowser);
    F->Limit.setSingleShot(true);
}

TOAuthSignIn::~TOAuthSignIn()
{
    if (F->Reply) {
        F->Reply->disconnect(this);
        F->Reply->abort();
        delete F->Reply;
    }
}

void TOAuthSignIn::SetTimeLimitMs(int AMilliseconds)
{
    F->TimeLimitMs = AMilliseconds;
}

void TOAuthSignIn::Start()
{
    if (F->Started)
        return;
    F->Started = true;
    const QString Problem = Begin();
    if (!Problem.isEmpty())
        Finish(false, {}, Problem);
}

void TOAuthSignIn::Cancel()
{
    if (F->Started)
        Finish(false, {}, QStringLiteral("The sign-in was cancelled."));
}

QString TOAuthSignIn::Begin()
{
    const TOAuthSettings& S = F->Settings;
    if (S.ClientId.trimmed().isEmpty())
        return QStringLiteral("Enter the client ID registered with the provider.");
    if (!CvOAuthEndpointAllowed(QUrl(S.AuthorizationUrl)))
        return QStringLiteral("The authorization URL must be an https address (http only on this "
                              "computer's loopback address).");
    if (!CvOAuthEndpointAllowed(QUrl(S.TokenUrl)))
        return QStringLiteral("The token URL must be an https address (http only on this "
                              "computer's loopback address).");
    try {
        F->Pkce = CvNewPkce();
        F->State = CvRandomUrlToken(24);
    } catch (const ECvException& Error) {
        return QStringLiteral("The sign-in could not begin: ") + Error.Message();
    }
    if (!F->Server.listen(QHostAddress::LocalHost, 0))
        return QStringLiteral("No port on this computer's loopback address could be opened for "
                              "the sign-in: ") +
               F->Server.errorString();
    connect(&F->Server, &QTcpServer::newConnection, this, &TOAuthSignIn::Accept);
    F->RedirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(F->Server.serverPort());
    connect(&F->Limit, &QTimer::timeout, this, [this] {
        Finish(false, {},
               QStringLiteral("The sign-in was given up: no answer came in time. Sign in again."));
    });
    F->Limit.start(F->TimeLimitMs);
    if (!F->OpenBrowser || !F->OpenBrowser(AuthorizationUrl()))
        return QStringLiteral("The browser could not be opened for the sign-in.");
    return {};
}

QUrl TOAuthSignIn::AuthorizationUrl() const
{
    QUrl Url(F->Settings.AuthorizationUrl);
    QByteArray Query = Url.query(QUrl::FullyEncoded).toLatin1();
    if (!Query.isEmpty())
        Query += '&';
    Query +=
        CvFormEncode({{QStringLiteral("response_type"), QStringLiteral("code")},
                      {QStringLiteral("client_id"), F->Settings.ClientId},
                      {QStringLiteral("redirect_uri"), F->RedirectUri},
                      {QStringLiteral("scope"), F->Settings.Scope},
                      {QStringLiteral("state"), QString::fromLatin1(F->State)},
                      {QStringLiteral("code_challenge"), QString::fromLatin1(F->Pkce.Challenge)},
                      {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
    Url.setQuery(QString::fromLatin1(Query), QUrl::StrictMode);
    return Url;
}

void TOAuthSignIn::Accept()
{
    while (QTcpSocket* Socket = F->Server.nextPendingConnection()) {
        connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
        connect(Socket, &QTcpSocket::readyRead, this, [this, Socket] { Read(*Socket); });
    }
}

void TOAuthSignIn::Read(QTcpSocket& ASocket)
{
    if (ASocket.state() != QAbstractSocket::ConnectedState)
        return;
    // The request so far is kept on the socket itself until its head is complete.
    QByteArray Head = ASocket.property("head").toByteArray() + ASocket.readAll();
    if (Head.size() > LongestRequest) {
        ASocket.abort();
        return;
    }
    if (!Head.contains("\r\n\r\n")) {
        ASocket.setProperty("head", Head);
        return;
    }
    ASocket.setProperty("head", QByteArray());
    const TRedirectRequest Request = ParseRequest(Head);
    if (!Request.Valid || Request.Path != QLatin1String("/")) {
        // Not the redirect (a browser also asks for its icon): the sign-in goes on.
        Answer(ASocket, "404 Not Found", RefusedPage);
        return;
    }
    // The first redirect that belongs to this sign-in is the answer; any other that comes with
    // it or after it (a browser that asks twice) only gets a page.
    if (F->Done || !F->Code.isEmpty()) {
        Answer(ASocket, "400 Bad Request", RefusedPage);
        return;
    }
    Redirected(ASocket, Request.Query);
}

void TOAuthSignIn::Redirected(QTcpSocket& ASocket, const QUrlQuery& AQuery)
{
    if (Item(AQuery, "state") != QString::fromLatin1(F->State)) {
        Answer(ASocket, "400 Bad Request", RefusedPage);
        Finish(false, {},
               QStringLiteral("The browser brought back an answer that does not belong to this "
                              "sign-in (its state differs); it was refused. Sign in again."));
        return;
    }
    const QString Error = Item(AQuery, "error");
    const QString Code = Item(AQuery, "code");
    if (!Error.isEmpty() || Code.isEmpty()) {
        Answer(ASocket, "200 OK", RefusedPage);
        QString Reason = Error;
        const QString Description = Item(AQuery, "error_description");
        if (!Description.isEmpty())
            Reason += QStringLiteral(": ") + Description;
        Finish(false, {},
               Error.isEmpty() ? QStringLiteral("The provider's answer held no authorization code.")
                               : QStringLiteral("The provider refused the sign-in: ") +
                                     CvCleanProviderText(Reason, {Code}));
        return;
    }
    Answer(ASocket, "200 OK", ReceivedPage);
    F->Server.close();
    F->Code = Code;
    F->Reply = CvPostTokenRequest(
        F->Network, QUrl(F->Settings.TokenUrl),
        CvAuthorizationCodeBody(F->Settings, Code, F->RedirectUri, F->Pkce.Verifier),
        TokenRequestTimeoutMs);
    connect(F->Reply, &QNetworkReply::finished, this, &TOAuthSignIn::TokenAnswered);
}

void TOAuthSignIn::TokenAnswered()
{
    QNetworkReply* Reply = F->Reply;
    if (!Reply)
        return;
    F->Reply = nullptr;
    Reply->deleteLater();
    const TOAuthTokenReply Answer = CvReadTokenReply(
        *Reply, {F->Code, QString::fromLatin1(F->Pkce.Verifier), F->Settings.ClientSecret});
    if (!Answer.Success)
        Finish(false, {}, Answer.Error);
    else if (Answer.RefreshToken.isEmpty())
        Finish(false, {},
               QStringLiteral("The provider gave no refresh token; the scope may have to ask for "
                              "offline access."));
    else
        Finish(true, Answer.RefreshToken, {});
}

void TOAuthSignIn::Finish(bool ASuccess, const QString& ARefreshToken, const QString& AError)
{
    if (F->Done)
        return;
    F->Done = true;
    F->Limit.stop();
    F->Server.close();
    if (F->Reply) {
        F->Reply->disconnect(this);
        F->Reply->abort();
        F->Reply->deleteLater();
        F->Reply = nullptr;
    }
    // From the event loop, never from within a socket's or reply's handler: a receiver may open
    // a modal box, whose nested loop deletes the socket still handling its signal.
    QMetaObject::invokeMethod(
        this,
        [this, ASuccess, ARefreshToken, AError] { emit Finished(ASuccess, ARefreshToken, AError); },
        Qt::QueuedConnection);
}
