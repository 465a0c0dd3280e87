#include "mailing/oauth/OAuthTokenEndpoint.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

namespace {

constexpr qsizetype LongestProviderText = 300;
// Why a token request was ended here before its answer was complete (a property of the reply).
const char* const EndedProperty = "cvTokenRequestEnded";
const QString EndedTooLarge = QStringLiteral("too large");
const QString EndedTooSlow = QStringLiteral("too slow");

void EndRequest(QNetworkReply* AReply, const QString& AWhy)
{
    if (AReply->isFinished())
        return;
    AReply->setProperty(EndedProperty, AWhy);
    AReply->abort();
}

// The answer is read as it comes: one that says or turns out to be larger than the bound is
// ended at once, so that a hostile endpoint never fills the memory; one that trickles is ended
// at ATimeoutMs whatever progress it makes.
void BoundRequest(QNetworkReply* AReply, int ATimeoutMs)
{
    AReply->setReadBufferSize(CvLongestTokenReply + 1);
    QObject::connect(AReply, &QNetworkReply::metaDataChanged, AReply, [AReply] {
        bool Known = false;
        const qint64 Length =
            AReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&Known);
        if (Known && Length > CvLongestTokenReply)
            EndRequest(AReply, EndedTooLarge);
    });
    QObject::connect(AReply, &QNetworkReply::readyRead, AReply, [AReply] {
        if (AReply->bytesAvailable() > CvLongestTokenReply)
            EndRequest(AReply, EndedTooLarge);
    });
    // A timer of the reply's own: it goes with the reply, also on a thread whose event loop
    // never runs again to delete a free-standing single-shot timer.
    auto* Limit = new QTimer(AReply);
    Limit->setSingleShot(true);
    QObject::connect(Limit, &QTimer::timeout, AReply,
                     [AReply] { EndRequest(AReply, EndedTooSlow); });
    Limit->start(ATimeoutMs);
}

void AddClient(QList<std::pair<QString, QString>>& VFields, const TOAuthSettings& ASettings)
{
    VFields.append({QStringLiteral("client_id"), ASettings.ClientId});
    if (!ASettings.ClientSecret.isEmpty())
        VFields.append({QStringLiteral("client_secret"), ASettings.ClientSecret});
}

// "error: error_description" of an OAuth error answer; empty when the body is none.
QString ProviderError(const QJsonObject& AAnswer, const QStringList& ASecrets)
{
    const QString Code = AAnswer.value(QStringLiteral("error")).toString();
    const QString Description = AAnswer.value(QStringLiteral("error_description")).toString();
    QString Text = Code;
    if (!Description.isEmpty())
        Text += (Text.isEmpty() ? QString() : QStringLiteral(": ")) + Description;
    return CvCleanProviderText(Text, ASecrets);
}

qint64 ExpiresIn(const QJsonValue& AValue)
{
    // Some providers send the number as a string.
    const qint64 Seconds = AValue.isString() ? AValue.toString().toLongLong() : AValue.toInteger(0);
    return Seconds > 0 ? Seconds : 0;
}

TOAuthTokenReply Failure(const QString& AError, bool AGrantRefused = false)
{
    TOAuthTokenReply Reply;
    Reply.Error = AError;
    Reply.GrantRefused = AGrantRefused;
    return Reply;
}

} // namespace

QString CvCleanProviderText(QString AText, const QStringList& ASecrets)
{
    for (const QString& Secret : ASecrets)
        if (!Secret.isEmpty())
            AText.replace(Secret, QStringLiteral("(hidden)"));
    for (QChar& Each : AText)
        if (Each.category() == QChar::Other_Control || Each.category() == QChar::Separator_Line ||
            Each.category() == QChar::Separator_Paragraph)
            Each = QLatin1Char(' ');
    AText = AText.simplified();
    if (AText.size() > LongestProviderText)
        AText = AText.left(LongestProviderText) + QStringLiteral("...");
    return AText;
}

QByteArray CvFormEncode(const QList<std::pair<QString, QString>>& AFields)
{
    QByteArray Body;
    for (const auto& [Name, Value] : AFields) {
        if (!Body.isEmpty())
            Body += '&';
        Body += QUrl::toPercentEncoding(Name) + '=' + QUrl::toPercentEncoding(Value);
    }
    return Body;
}

QByteArray CvAuthorizationCodeBody(const TOAuthSettings& ASettings, const QString& ACode,
                                   const QString& ARedirectUri, const QByteArray& AVerifier)
{
    QList<std::pair<QString, QString>> Fields = {
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), ACode},
        {QStringLiteral("redirect_uri"), ARedirectUri},
        {QStringLiteral("code_verifier"), QString::fromLatin1(AVerifier)}};
    AddClient(Fields, ASettings);
    return CvFormEncode(Fields);
}

QByteArray CvRefreshTokenBody(const TOAuthSettings& ASettings)
{
    QList<std::pair<QString, QString>> Fields = {
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), ASettings.RefreshToken}};
    if (!ASettings.Scope.isEmpty())
        Fields.append({QStringLiteral("scope"), ASettings.Scope});
    AddClient(Fields, ASettings);
    return CvFormEncode(Fields);
}

QNetworkReply* CvPostTokenRequest(QNetworkAccessManager& AManager, const QUrl& ATokenUrl,
                                  const QByteArray& ABody, int ATimeoutMs)
{
    QNetworkRequest Request(ATokenUrl);
    Request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    Request.setRawHeader("Accept", "application/json");
    Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    Request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    Request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    Request.setTransferTimeout(ATimeoutMs);
    QNetworkReply* Reply = AManager.post(Request, ABody);
    BoundRequest(Reply, ATimeoutMs);
    return Reply;
}

TOAuthTokenReply CvReadTokenReply(QNetworkReply& AReply, const QStringList& ASecrets)
{
    const QString Ended = AReply.property(EndedProperty).toString();
    if (Ended == EndedTooLarge)
        return Failure(QStringLiteral("The token endpoint's answer is larger than %1 KiB; it was "
                                      "refused.")
                           .arg(CvLongestTokenReply / 1024));
    // A transfer without progress for the time limit, or one still trickling when it is over:
    // what came is no answer.
    if (Ended == EndedTooSlow || AReply.error() == QNetworkReply::OperationCanceledError ||
        AReply.error() == QNetworkReply::TimeoutError)
        return Failure(QStringLiteral("The token endpoint did not answer in time."));
    const QVariant Status = AReply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray Body = AReply.read(CvLongestTokenReply + 1);
    if (Body.size() > CvLongestTokenReply)
        return Failure(QStringLiteral("The token endpoint's answer is larger than %1 KiB; it was "
                                      "refused.")
                           .arg(CvLongestTokenReply / 1024));
    QString TransportError;
    if (!Status.isValid()) {
        // No HTTP answer; Qt's own text names the URL and the cause, no body content.
        TransportError = AReply.errorString();
    }
    return CvTokenReply(Status.toInt(), Body, TransportError, ASecrets);
}

TOAuthTokenReply CvTokenReply(int AHttpStatus, const QByteArray& ABody,
                              const QString& ATransportError, const QStringList& ASecrets)
{
    const QString Prefix = QStringLiteral("The token endpoint ");
    if (!ATransportError.isEmpty())
        return Failure(Prefix + QStringLiteral("could not be reached: ") +
                       CvCleanProviderText(ATransportError, ASecrets));
    const QJsonDocument Document = QJsonDocument::fromJson(ABody);
    const QJsonObject Answer = Document.object();
    if (AHttpStatus != 200) {
        QString Error = ProviderError(Answer, ASecrets);
        if (Error.isEmpty())
            Error = QStringLiteral("HTTP status %1").arg(AHttpStatus);
        const bool GrantRefused = AHttpStatus == 400 || AHttpStatus == 401;
        TOAuthTokenReply Reply =
            Failure(Prefix + QStringLiteral("refused: ") + Error, GrantRefused);
        Reply.ProviderError = Error;
        return Reply;
    }
    if (!Document.isObject())
        return Failure(Prefix + QStringLiteral("gave an answer that is not a JSON object."));
    TOAuthTokenReply Reply;
    Reply.AccessToken = Answer.value(QStringLiteral("access_token")).toString();
    Reply.RefreshToken = Answer.value(QStringLiteral("refresh_token")).toString();
    Reply.ExpiresInSec = ExpiresIn(Answer.value(QStringLiteral("expires_in")));
    const QString Type = Answer.value(QStringLiteral("token_type")).toString();
    if (Reply.AccessToken.isEmpty())
        return Failure(Prefix + QStringLiteral("gave no access token."));
    if (!Type.isEmpty() && Type.compare(QLatin1String("bearer"), Qt::CaseInsensitive) != 0)
        return Failure(Prefix + QStringLiteral("gave a token of type \"") +
                       CvCleanProviderText(
                           Type, ASecrets + QStringList{Reply.AccessToken, Reply.RefreshToken}) +
                       QStringLiteral("\", not a bearer token."));
    Reply.Success = true;
    return Reply;
}
