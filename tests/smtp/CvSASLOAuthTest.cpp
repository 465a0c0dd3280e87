// XOAUTH2 and OAUTHBEARER through the SASL path of the SMTP client, against a scripted peer: the
// exact bytes on the wire, the choice between the two, and the error challenge.

#include "CvScriptedSMTPFixture.h"

#include "smtp/CvSASLOAuthBearer.h"
#include "smtp/CvSASLXOAuth2.h"

namespace {

// The last line is a "250-" continuation, so the capabilities appended by Login have to finish the
// EHLO reply with a "250 " line.
const QByteArray Greeting = "220 mail.example.org ESMTP\r\n250-mail.example.org\r\n";

// Gives the client both OAuth mechanisms, so that the announced capabilities alone decide which
// one a test exercises. Login plays one whole connection and leaves only the authentication bytes
// in the transcript.
class CvSASLOAuthTest : public CvScriptedSMTPTest {
protected:
    CvSASLOAuthTest()
    {
        FClient.SetAuthType(satSASL);
        // The order of adding sets the preference, not the order in the server's announcement: for
        // "AUTH OAUTHBEARER XOAUTH2 LOGIN" the client still picks XOAUTH2.
        FClient.SASLMechanisms().Add(FXOAuth2);
        FClient.SASLMechanisms().Add(FOAuthBearer);
        // With fallback off, a refusal of the chosen mechanism is final and the same token is not
        // offered again through the other one.
        FClient.SASLMechanisms().SetFallBack(false);
    }
    // Both mechanisms get the same account, so a test need not know beforehand which one will be
    // picked.
    void SetAccount(const QString& AUser, const QString& AToken)
    {
        // The casts give both list elements one pointer type; with two different derived pointers
        // the element type of the braced list could not be deduced.
        for (TCvSASLOAuthBase* Mechanism : {static_cast<TCvSASLOAuthBase*>(&FXOAuth2),
                                            static_cast<TCvSASLOAuthBase*>(&FOAuthBearer)}) {
            Mechanism->SetUser(AUser);
            Mechanism->SetAccessToken(AToken);
        }
    }
    bool Login(const QByteArray& ACapabilities, const QByteArray& AReplies)
    {
        // Tests call this once per row, and a client that is still connected refuses to connect
        // again.
        FClient.Disconnect(false);
        Connect(Greeting + ACapabilities + AReplies);
        // Reading the transcript also empties it, which drops the EHLO exchange from what the
        // tests compare.
        Transcript();
        return FClient.Authenticate();
    }

    TCvSASLXOAuth2 FXOAuth2;
    TCvSASLOAuthBearer FOAuthBearer;
};

// The responses of the published examples: Google's XOAUTH2 description and the example
// exchange of RFC 7628 (host server.example.com, port 143).
TEST_F(CvSASLOAuthTest, TheResponsesAreTheBytesOfThePublishedExamples)
{
    const struct {
        const char* Why;
        const char* Capabilities;
        const char* User;
        const char* Token;
        QByteArray Expected;
    } rows[] = {
        {"XOAUTH2, Google's example", "250 AUTH XOAUTH2 OAUTHBEARER\r\n", "someuser@example.com",
         "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg",
         "AUTH "
         "XOAUTH2\r\ndXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52"
         "YjNSbGNrQmhkSFJoZG1semRHRXVZMjl0Q2cBAQ==\r\n"},
        {"OAUTHBEARER, RFC 7628's example", "250 AUTH OAUTHBEARER\r\n", "user@example.com",
         "vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==",
         "AUTH "
         "OAUTHBEARER\r\nbixhPXVzZXJAZXhhbXBsZS5jb20sAWhvc3Q9c2VydmVyLmV4YW1wbGUuY29tAXBvcnQ9MT"
         "QzAWF1dGg9QmVhcmVyIHZGOWRmdDRxbVRjMk52YjNSbGNrQmhiSFJoZG1semRHRXVZMjl0Q2c9PQEB\r\n"},
        // RFC 5801 saslname: "," and "=" of the user escaped in the GS2 header.
        {"OAUTHBEARER, user with , and =", "250 AUTH OAUTHBEARER\r\n", "a,b=c", "T",
         "AUTH OAUTHBEARER\r\n" +
             QByteArray("n,a=a=2Cb=3Dc,\x01host=server.example.com\x01port=143\x01"
                        "auth=Bearer T\x01\x01")
                 .toBase64() +
             "\r\n"},
    };
    // Host and port appear inside the OAUTHBEARER response, so they are fixed here to match the
    // expected bytes and not taken from the scripted connection.
    FOAuthBearer.SetServer(QStringLiteral("server.example.com"), 143);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        SetAccount(QString::fromUtf8(row.User), QString::fromUtf8(row.Token));
        // The empty "334 " challenge is what asks for the response. The client therefore sends the
        // AUTH line without credentials and the base64 text on a line of its own.
        EXPECT_TRUE(Login(row.Capabilities, "334 \r\n235 2.7.0 Accepted\r\n"));
        EXPECT_EQ(Transcript(), row.Expected);
    }
}

// XOAUTH2 when offered, else OAUTHBEARER; neither is followed by the other after a refusal.
TEST_F(CvSASLOAuthTest, XOAuth2IsChosenWhenOfferedElseOAuthBearerAndNeverBoth)
{
    SetAccount(QStringLiteral("u"), QStringLiteral("t"));
    const struct {
        const char* Capabilities;
        const char* Command;
    } rows[] = {
        {"250 AUTH OAUTHBEARER XOAUTH2 LOGIN\r\n", "AUTH XOAUTH2\r\n"},
        {"250 AUTH LOGIN OAUTHBEARER\r\n", "AUTH OAUTHBEARER\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Capabilities);
        // The 535 answers the AUTH command directly, before any response was asked for. The
        // transcript must then hold that single command, which rules out both a sent token and an
        // attempt with the other mechanism.
        EXPECT_TRUE(CaptureError<ECvSMTPReplyError>(
            [&] { Login(row.Capabilities, "535 5.7.8 Authentication failed\r\n"); }));
        EXPECT_EQ(Transcript(), QByteArray(row.Command));
    }
    // Neither LOGIN nor PLAIN is configured as a SASL mechanism here, so there is no common
    // mechanism and the call raises without needing a scripted reply.
    EXPECT_THROW(Login("250 AUTH LOGIN PLAIN\r\n", ""), ECvSASLNotSupported);
}

// The error challenge is answered with the mechanism's empty response (an empty line for XOAUTH2,
// a single %x01 for OAUTHBEARER), and the final refusal comes with the JSON's status and scope.
TEST_F(CvSASLOAuthTest, AnErrorChallengeIsAnsweredAndItsStatusAndScopeReported)
{
    // The token is distinctive because one row's challenge repeats it in its scope. It has to come
    // out as "(hidden)", and the line break in the same scope becomes a space, so server text can
    // neither expose the token nor add a line to the message.
    SetAccount(QStringLiteral("u"), QStringLiteral("tok-123"));
    const QByteArray RfcError = QByteArray(
        R"({"status":"invalid_token","scope":"example_scope",)"
        R"("openid-configuration":"https://example.com/.well-known/openid-configuration"})");
    const QByteArray GoogleError =
        QByteArray(R"({"status":"401","schemes":"bearer mac","scope":"https://mail.google.com/"})");
    // Answer is the base64 line sent back for Challenge: "AQ==" is the single byte 0x01. An empty
    // Detail means that nothing could be read from the challenge, and the error then carries the
    // server's text alone.
    const struct {
        const char* Capabilities;
        QByteArray Challenge;
        QByteArray Answer;
        const char* Detail;
    } rows[] = {
        {"250 AUTH XOAUTH2\r\n", GoogleError, "\r\n",
         "(OAuth error: status 401, scope https://mail.google.com/)"},
        {"250 AUTH OAUTHBEARER\r\n", RfcError, "AQ==\r\n",
         "(OAuth error: status invalid_token, scope example_scope)"},
        {"250 AUTH OAUTHBEARER\r\n", R"({"status":7,"scope":"tok-123 x\r\ny"})", "AQ==\r\n",
         "(OAuth error: status 7, scope (hidden) x y)"},
        {"250 AUTH XOAUTH2\r\n", "not json", "\r\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Challenge.toStdString());
        const auto error = CaptureError<ECvSMTPReplyError>([&] {
            // Three replies follow the AUTH line: the empty challenge that draws the credentials,
            // the error as a second challenge, and the refusal that only comes once that challenge
            // is answered.
            Login(row.Capabilities, "334 \r\n334 " + row.Challenge.toBase64() +
                                        "\r\n535 5.7.8 Username and Password not accepted\r\n");
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ErrorCode(), 535);
        // The server's own text stays first, and the OAuth detail follows as a separate line with
        // its own CRLF.
        const QString Expected = QStringLiteral("Username and Password not accepted\r\n") +
                                 (*row.Detail ? QString::fromLatin1(row.Detail) + "\r\n" : "");
        EXPECT_EQ(error->Message(), Expected);
        // The leading CRLF closes the credentials line. For XOAUTH2 the expected end is therefore
        // two CRLFs in a row, which shows that an empty line was really sent.
        EXPECT_TRUE(Transcript().endsWith("\r\n" + row.Answer));
        EXPECT_FALSE(FClient.DidAuthenticate());
    }
}

// A server that keeps challenging after the error challenge gets "*", which ends the exchange.
TEST_F(CvSASLOAuthTest, AFurtherChallengeIsCancelled)
{
    SetAccount(QStringLiteral("u"), QStringLiteral("t"));
    EXPECT_TRUE(CaptureError<ECvSMTPReplyError>([&] {
        // "e30=" is an empty JSON object. The first one is taken as the error challenge and gets
        // the empty line, the second gets the cancel, and the 501 then ends the exchange with an
        // error.
        Login("250 AUTH XOAUTH2\r\n", "334 \r\n334 e30=\r\n334 e30=\r\n501 5.7.0 cancelled\r\n");
    }));
    // Read from the left: the end of the credentials line, the empty answer, and "*" in base64.
    EXPECT_TRUE(Transcript().endsWith("\r\n\r\nKg==\r\n"));
}

TEST_F(CvSASLOAuthTest, WithoutUserOrTokenNothingIsSent)
{
    // One row lacks the user and the other the token. Readiness is checked before the AUTH line is
    // written, so the script needs no replies and the transcript stays empty.
    for (const auto& [User, Token] : {std::pair{"", "t"}, std::pair{"u", ""}}) {
        SetAccount(QString::fromLatin1(User), QString::fromLatin1(Token));
        EXPECT_THROW(Login("250 AUTH XOAUTH2 OAUTHBEARER\r\n", ""), ECvSASLNotReady);
        EXPECT_TRUE(Transcript().isEmpty());
    }
}

// A server that answers every line with 334 gets a few answers, then the login ends with a
// reason of its own instead of answering "*" for ever.
TEST_F(CvSASLOAuthTest, AServerThatKeepsChallengingIsGivenUpOnAfterAFewAnswers)
{
    SetAccount(QStringLiteral("u"), QStringLiteral("t"));
    QByteArray Endless;
    for (int I = 0; I < 10000; ++I)
        Endless += "334 e30=\r\n";
    // The bound is the login's, whichever mechanism answers.
    const auto error =
        CaptureError<ECvSASLException>([&] { Login("250 AUTH XOAUTH2\r\n", Endless); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "Authentication failed: the server kept asking.");
    // The AUTH command, then one line per challenge answered: the response, the answer to the
    // error challenge and two cancels.
    EXPECT_EQ(Transcript().count("\r\n"), 1 + 4);
    EXPECT_FALSE(FClient.DidAuthenticate());
}

} // namespace
