#include "CvScriptedSMTPFixture.h"

namespace {

const QByteArray Greeting = "220 mail.example.org ESMTP\r\n";

// Puts the server name line in front, so the argument has to end with a "250 " line to complete
// the reply.
QByteArray Ehlo(const QByteArray& ACapabilities)
{
    return "250-mail.example.org\r\n" + ACapabilities;
}

// Starts each test with a user name and password, which tests for other accounts overwrite before
// they log in.
class CvSMTPAuthTest : public CvScriptedSMTPTest {
protected:
    CvSMTPAuthTest()
    {
        FClient.SetUsername(QStringLiteral("user"));
        FClient.SetPassword(QStringLiteral("secret"));
    }
    // Connects without closing an earlier connection, so a test that logs in repeatedly has to
    // disconnect between calls.
    bool Login(const QByteArray& ACapabilities, const QByteArray& AReplies)
    {
        Connect(Greeting + Ehlo(ACapabilities) + AReplies);
        // Empties the transcript of the EHLO command.
        Transcript();
        return FClient.Authenticate();
    }
};

TEST_F(CvSMTPAuthTest, AuthLoginSendsUserAndPasswordInBase64)
{
    EXPECT_TRUE(Login("250 AUTH PLAIN LOGIN\r\n", "334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n"
                                                  "235 2.7.0 ok\r\n"));
    // LOGIN is used although PLAIN is announced first. The user name and password each go out on
    // their own line, one for each 334.
    EXPECT_EQ(Transcript(), QByteArray("AUTH LOGIN\r\ndXNlcg==\r\nc2VjcmV0\r\n"));
    EXPECT_TRUE(FClient.DidAuthenticate());
    // Done for this connection: nothing is sent again.
    EXPECT_TRUE(FClient.Authenticate());
    EXPECT_TRUE(Transcript().isEmpty());
}

TEST_F(CvSMTPAuthTest, LoginVariantsFromTheEdgeCaseList)
{
    struct TCase {
        const char* Why;
        const char* Capabilities;
        QString Username;
        QString Password;
        bool Validate;
        const char* Replies;
        const char* Expected;
        bool Result;
    };
    const TCase cases[] = {
        {"old form AUTH=LOGIN", "250 AUTH=LOGIN\r\n", "user", "secret", true,
         "334 a\r\n334 b\r\n235 ok\r\n", "AUTH LOGIN\r\ndXNlcg==\r\nc2VjcmV0\r\n", true},
        {"empty password is an empty line", "250 AUTH LOGIN\r\n", "user", "", true,
         "334 a\r\n334 b\r\n235 ok\r\n", "AUTH LOGIN\r\ndXNlcg==\r\n\r\n", true},
        // Python: base64.b64encode("u\u20ac".encode()) and the same of "p\u00e9".
        {"user name and password go as UTF-8", "250 AUTH LOGIN\r\n", "u\u20ac", "p\u00e9", true,
         "334 a\r\n334 b\r\n235 ok\r\n", "AUTH LOGIN\r\ndeKCrA==\r\ncMOp\r\n", true},
        {"235 after the user name: no password", "250 AUTH LOGIN\r\n", "user", "secret", true,
         "334 a\r\n235 ok\r\n", "AUTH LOGIN\r\ndXNlcg==\r\n", true},
        {"only PLAIN announced: nothing sent", "250 AUTH PLAIN\r\n", "user", "secret", true, "", "",
         false},
        {"no validation: AUTH LOGIN without AUTH", "250 SIZE 1\r\n", "user", "secret", false,
         "334 a\r\n334 b\r\n235 ok\r\n", "AUTH LOGIN\r\ndXNlcg==\r\nc2VjcmV0\r\n", true},
        {"no user name: nothing sent", "250 AUTH LOGIN\r\n", "", "secret", true, "", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        FClient.SetUsername(c.Username);
        FClient.SetPassword(c.Password);
        FClient.SetValidateAuthLoginCapability(c.Validate);
        EXPECT_EQ(Login(c.Capabilities, c.Replies), c.Result);
        EXPECT_EQ(Transcript(), QByteArray(c.Expected));
        EXPECT_EQ(FClient.DidAuthenticate(), c.Result);
        FClient.Disconnect(false);
    }
}

TEST_F(CvSMTPAuthTest, WrongPasswordRaisesTheServersReplyAndNeverThePassword)
{
    const auto e = CaptureError<ECvSMTPReplyError>([&] {
        Login("250 AUTH LOGIN\r\n", "334 a\r\n334 b\r\n535 5.7.8 Authentication failed\r\n");
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 535);
    // The enhanced code 5.7.8 is taken off the text, so the message holds only the words and the
    // line end.
    EXPECT_EQ(e->Message(), QStringLiteral("Authentication failed\r\n"));
    EXPECT_FALSE(e->Message().contains(QStringLiteral("secret")));
    EXPECT_FALSE(FClient.DidAuthenticate());
    EXPECT_TRUE(FPeer.Opened()) << "a refused login leaves the connection open";
}

TEST_F(CvSMTPAuthTest, AuthLoginRefusedRaises)
{
    // A refusal of the AUTH command itself raises as well. A false result is kept for the cases
    // where nothing was sent.
    const auto e = CaptureError<ECvSMTPReplyError>(
        [&] { Login("250 AUTH LOGIN\r\n", "504 5.5.4 unrecognized\r\n"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 504);
}

TEST(CvSASLEntries, ParsesAnnouncedMechanisms)
{
    // The old "AUTH=" form and the normal one are merged without duplicates, in order of first
    // appearance and in upper case. In the last row AUTH has no arguments and AUTHX is a different
    // keyword, so neither adds a mechanism.
    const struct {
        QStringList Capabilities;
        QStringList Expected;
    } cases[] = {
        {{"AUTH LOGIN PLAIN"}, {"LOGIN", "PLAIN"}},
        {{"AUTH=LOGIN"}, {"LOGIN"}},
        {{"AUTH PLAIN LOGIN", "AUTH=LOGIN"}, {"PLAIN", "LOGIN"}},
        {{"auth cram-md5 login"}, {"CRAM-MD5", "LOGIN"}},
        {{"AUTH", "AUTHX LOGIN", "SIZE 10"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Capabilities.join(u'|').toStdString());
        EXPECT_EQ(TCvSASLEntries::ParseCapaReply(c.Capabilities), c.Expected);
    }
}

// A mechanism that answers every challenge with the challenge reversed.
class TReversingSASL : public TCvSASL {
public:
    // Tests switch this to reach the not-ready error without another mechanism class.
    bool Ready = true;
    QString ServiceName() const override { return QStringLiteral("X-REVERSE"); }
    bool IsReadyToStart() override { return Ready; }
    QByteArray StartAuthenticate(const QByteArray& AChallenge) override
    {
        return Reverse(AChallenge);
    }
    QByteArray ContinueAuthenticate(const QByteArray& AChallenge) override
    {
        return Reverse(AChallenge);
    }

private:
    // Takes its argument by value, so the reversal works on a private copy and the caller's
    // challenge stays unchanged.
    static QByteArray Reverse(QByteArray ABytes)
    {
        std::reverse(ABytes.begin(), ABytes.end());
        return ABytes;
    }
};

TEST_F(CvSMTPAuthTest, SaslPathDrivesTheConfiguredMechanism)
{
    FClient.SetAuthType(satSASL);
    // The setup is completed one step at a time, and each missing step has its own exception: no
    // mechanism configured, none in common with the server, and one that is not ready.
    EXPECT_THROW(Login("250 AUTH X-REVERSE\r\n", ""), ECvSASLMechNeeded);
    FClient.Disconnect(false);

    TReversingSASL mechanism;
    FClient.SASLMechanisms().Add(mechanism);
    EXPECT_THROW(Login("250 AUTH PLAIN\r\n", ""), ECvSASLNotSupported);
    FClient.Disconnect(false);
    mechanism.Ready = false;
    EXPECT_THROW(Login("250 AUTH X-REVERSE\r\n", ""), ECvSASLNotReady);
    FClient.Disconnect(false);

    mechanism.Ready = true;
    // "YWJj" is "abc"; the answer "cba" is "Y2Jh".
    EXPECT_TRUE(Login("250 AUTH X-REVERSE\r\n", "334 YWJj\r\n235 ok\r\n"));
    // The server's first challenge reaches StartAuthenticate already decoded, and its result is
    // encoded again before it is sent.
    EXPECT_EQ(Transcript(), QByteArray("AUTH X-REVERSE\r\nY2Jh\r\n"));
}

} // namespace
