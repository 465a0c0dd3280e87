// The sign-in's parts that need no peer: the endpoint rule, PKCE, and the reading of the token
// endpoint's answer. The flow itself runs against the mock provider in tests/integration.

#include "mailing/oauth/OAuthPkce.h"
#include "mailing/oauth/OAuthSettings.h"
#include "mailing/oauth/OAuthTokenEndpoint.h"

#include "tests/support/CvQtPrinters.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

TEST(OAuthEndpointRuleTest, HttpsAnywhereHttpOnlyOnLoopback)
{
    const struct {
        const char* Url;
        bool Allowed;
    } rows[] = {
        {"https://login.example.org/oauth2/token", true},
        {"https://192.0.2.7:8443/token", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://127.5.6.7/token", true}, // all of 127.0.0.0/8
        {"http://[::1]:9000/token", true},
        {"http://localhost:9000/token", true},
        {"http://LOCALHOST/token", true},
        {"http://login.example.org/token", false},
        {"http://192.0.2.7/token", false},
        {"http://128.0.0.1/token", false},
        {"http://localhost.example.org/token", false},
        {"http://127.0.0.1.example.org/token", false},
        {"ftp://127.0.0.1/token", false},
        {"file:///etc/passwd", false},
        {"https:///no-host", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CvOAuthEndpointAllowed(QUrl(QString::fromLatin1(row.Url))), row.Allowed)
            << row.Url;
}

TEST(OAuthPkceTest, VerifierIsFreshUnreservedTextAndChallengeItsS256)
{
    const TOAuthPkce first = CvNewPkce();
    const TOAuthPkce second = CvNewPkce();
    // RFC 7636 section 4.1: 43 to 128 characters of [A-Z] / [a-z] / [0-9] / "-" / "." / "_" / "~".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"))
                    .match(QString::fromLatin1(first.Verifier))
                    .hasMatch())
        << first.Verifier.toStdString();
    EXPECT_NE(first.Verifier, second.Verifier);
    EXPECT_EQ(first.Challenge, CvPkceChallenge(first.Verifier));
    // BASE64URL(SHA256(verifier)) without padding, as Python's hashlib and base64 compute it.
    EXPECT_EQ(CvPkceChallenge("dBjftJeZ4CVP-mJ92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "ngF5GsXcbwljx6u133FFr3Xht9xooA_DuaX_3QwODtc");
}

TEST(OAuthTokenEndpointTest, RequestBodiesCarryTheGrantAndTheClient)
{
    TOAuthSettings settings;
    settings.ClientId = QStringLiteral("client id+1");
    settings.RefreshToken = QStringLiteral("rt&=x");
    settings.Scope = QStringLiteral("https://mail.example/ offline_access");
    for (const bool withSecret : {false, true}) {
        settings.ClientSecret = withSecret ? QStringLiteral("s3cr&t") : QString();
        const QUrlQuery code(QString::fromLatin1(CvAuthorizationCodeBody(
            settings, QStringLiteral("c=1"), QStringLiteral("http://127.0.0.1:5/"), "verifier")));
        EXPECT_EQ(code.queryItemValue("grant_type"), "authorization_code");
        EXPECT_EQ(code.queryItemValue("code", QUrl::FullyDecoded), "c=1");
        EXPECT_EQ(code.queryItemValue("redirect_uri", QUrl::FullyDecoded), "http://127.0.0.1:5/");
        EXPECT_EQ(code.queryItemValue("code_verifier"), "verifier");
        EXPECT_EQ(code.queryItemValue("client_id", QUrl::FullyDecoded), "client id+1");
        EXPECT_EQ(code.hasQueryItem("client_secret"), withSecret);

        const QUrlQuery refresh(QString::fromLatin1(CvRefreshTokenBody(settings)));
        EXPECT_EQ(refresh.queryItemValue("grant_type"), "refresh_token");
        EXPECT_EQ(refresh.queryItemValue("refresh_token", QUrl::FullyDecoded), "rt&=x");
        EXPECT_EQ(refresh.queryItemValue("scope", QUrl::FullyDecoded), settings.Scope);
        EXPECT_EQ(refresh.queryItemValue("client_secret", QUrl::FullyDecoded),
                  settings.ClientSecret);
    }
}

TEST(OAuthTokenEndpointTest, AnswersReadAsSuccessRefusalOrTransientFailure)
{
    const struct {
        int Status;
        const char* Body;
        bool Success;
        bool GrantRefused;
        const char* Error; // the provider's part of the error text
    } rows[] = {
        {200,
         R"({"access_token":"AT","token_type":"Bearer","expires_in":3599,"refresh_token":"RT"})",
         true, false, ""},
        {200, R"({"access_token":"AT","token_type":"bearer","expires_in":"60"})", true, false, ""},
        {400, R"({"error":"invalid_grant","error_description":"Token revoked."})", false, true,
         "invalid_grant: Token revoked."},
        {401, R"({"error":"invalid_client"})", false, true, "invalid_client"},
        {400, "not json", false, true, "HTTP status 400"},
        {500, "<html>oops</html>", false, false, "HTTP status 500"},
        {503, R"({"error":"temporarily_unavailable"})", false, false, "temporarily_unavailable"},
        {200, R"({"token_type":"Bearer"})", false, false, ""},
        {200, R"({"access_token":"AT","token_type":"mac"})", false, false, ""},
        {200, "[]", false, false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Body);
        const TOAuthTokenReply reply = CvTokenReply(row.Status, row.Body, {}, {});
        EXPECT_EQ(reply.Success, row.Success);
        EXPECT_EQ(reply.GrantRefused, row.GrantRefused);
        EXPECT_EQ(reply.ProviderError, QString::fromLatin1(row.Error));
        EXPECT_EQ(reply.Error.isEmpty(), row.Success);
        if (!row.Success) {
            EXPECT_TRUE(reply.AccessToken.isEmpty() || !reply.Error.contains(reply.AccessToken));
        }
    }
    const TOAuthTokenReply good = CvTokenReply(200, rows[0].Body, {}, {});
    EXPECT_EQ(good.AccessToken, "AT");
    EXPECT_EQ(good.RefreshToken, "RT");
    EXPECT_EQ(good.ExpiresInSec, 3599);
}

// A provider may echo what it was sent; the error text shows none of it, nor anything that would
// break the line it is shown in.
TEST(OAuthTokenEndpointTest, TheProvidersWordsLoseEverySecretAndControlCharacter)
{
    const QByteArray body =
        R"({"error":"invalid_grant","error_description":"bad token rt-SECRET\r\nfor client S3CR3T )" +
        QByteArray(400, 'x') + R"("})";
    const TOAuthTokenReply reply =
        CvTokenReply(400, body, {}, {QStringLiteral("rt-SECRET"), QStringLiteral("S3CR3T")});
    EXPECT_FALSE(reply.Error.contains("SECRET"));
    EXPECT_FALSE(reply.Error.contains("S3CR3T"));
    EXPECT_FALSE(reply.Error.contains(QLatin1Char('\n')));
    EXPECT_TRUE(
        reply.ProviderError.startsWith("invalid_grant: bad token (hidden) for client (hidden)"))
        << reply.ProviderError.toStdString();
    EXPECT_LE(reply.ProviderError.size(), 303);

    const TOAuthTokenReply unreachable =
        CvTokenReply(0, {}, QStringLiteral("Connection refused"), {});
    EXPECT_FALSE(unreachable.Success);
    EXPECT_FALSE(unreachable.GrantRefused);
    EXPECT_TRUE(unreachable.Error.contains("Connection refused"));
}

} // namespace
