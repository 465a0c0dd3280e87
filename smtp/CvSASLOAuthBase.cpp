/*
 * Runs the client side of a bearer token login and turns a server's JSON error into a short text
 * for the error message. StartAuthenticate resets the state and sends the derived class's
 * response; the first ContinueAuthenticate stores the error text that FailureDetail later returns.
 * The challenge counter ties these calls together, so StartAuthenticate has to come first in each
 * exchange.
 */
#include "smtp/CvSASLOAuthBase.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qsizetype LongestServerValue = 200;

// A value of the server's JSON as a short single line.
QString Clean(QString AValue, const QString& AToken)
{
    // The token is replaced before the text is altered or cut: a token reaching past the length
    // limit would otherwise lose its end, no longer match and leave its beginning visible. An
    // empty token is skipped because replacing an empty string would insert the mark between all
    // characters.
    if (!AToken.isEmpty())
        AValue.replace(AToken, QStringLiteral("(hidden)"));
    for (QChar& Each : AValue)
        if (!Each.isPrint())
            Each = QLatin1Char(' ');
    // Line breaks have become blanks by now, and runs of blanks shrink to one before the length is
    // measured. A value of 250 characters ends up as 200 plus "...".
    AValue = AValue.simplified();
    if (AValue.size() > LongestServerValue)
        AValue = AValue.left(LongestServerValue) + QStringLiteral("...");
    return AValue;
}

} // namespace

QByteArray TCvSASLOAuthBase::StartAuthenticate(const QByteArray&)
{
    // Both are reset so that the same object can serve another login without the old refusal's
    // text.
    FFailureDetail.clear();
    FChallengesAfterResponse = 0;
    return InitialResponse();
}

QByteArray TCvSASLOAuthBase::ContinueAuthenticate(const QByteArray& AChallenge)
{
    // The first challenge brings the counter to 1 and is read as the error; from the second on,
    // the stored detail stays as it is.
    if (++FChallengesAfterResponse > 1)
        return QByteArrayLiteral("*");
    FFailureDetail = ReadErrorChallenge(AChallenge);
    return EmptyResponse();
}

QString TCvSASLOAuthBase::ReadErrorChallenge(const QByteArray& AChallenge) const
{
    // Malformed JSON, or JSON that is not an object, gives an empty object here, hence no parts
    // and an empty detail.
    const QJsonObject Error = QJsonDocument::fromJson(AChallenge).object();
    QStringList Parts;
    for (const char* Key : {"status", "scope"}) {
        const QJsonValue Value = Error.value(QLatin1String(Key));
        // Some servers send the status as a number (an HTTP status).
        const QString Text = Value.isDouble() ? QString::number(Value.toInteger())
                                              : Clean(Value.toString(), FAccessToken);
        if (!Text.isEmpty())
            Parts << QLatin1String(Key) + QLatin1Char(' ') + Text;
    }
    // {"status":400,"scope":"mail"} becomes "(OAuth error: status 400, scope mail)".
    return Parts.isEmpty() ? QString()
                           : QStringLiteral("(OAuth error: ") + Parts.join(", ") + QLatin1Char(')');
}
