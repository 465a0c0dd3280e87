#include "coders/CvMailbox.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageClient.h"

#include "CvScriptedSMTPFixture.h"
#include "tests/support/CvErrorCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

// Ends in a "250-" line, whose hyphen promises another, so the text appended to it must close the
// EHLO reply with a "250 " line, as "250 SIZE 1000" does.
const QByteArray Session = "220 mail.example.org ESMTP\r\n250-mail.example.org\r\n";

// Date and message id are pinned so that two messages made here compose to the same text and a
// test can build its expected bytes from a second one. The body's second line begins with a dot to
// exercise dot-stuffing.
std::unique_ptr<TCvMessage> MakeMessage()
{
    auto msg = std::make_unique<TCvMessage>();
    msg->Recipients().SetEMailAddresses(QStringLiteral("a@example.org, b@example.org"));
    msg->CCList().SetEMailAddresses(QStringLiteral("c@example.org"));
    msg->BccList().SetEMailAddresses(QStringLiteral("hidden@example.org"));
    msg->From().SetAddress(QStringLiteral("sender@example.org"));
    msg->SetSubject(QStringLiteral("Hello"));
    msg->SetBody({QStringLiteral("first line"), QStringLiteral(".starts with a dot")});
    msg->SetDate(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    msg->SetMsgId(QStringLiteral("<fixed@example.org>"));
    return msg;
}

// MAIL FROM as the fixture's server (SIZE 1000) gets it for AMsg: with the size of the message
// without dot-stuffing (RFC 1870, 3).
QByteArray MailFrom(TCvMessage& AMsg)
{
    // The size includes the headers, so AMsg needs the same recipient lists as the message being
    // sent; clearing the Cc list, for instance, changes the number.
    return "MAIL FROM: <sender@example.org> SIZE=" +
           QByteArray::number(CvComposeMessage(AMsg, false).size()) + "\r\n";
}

class CvSMTPTransactionTest : public CvScriptedSMTPTest {
protected:
    void Start(const QByteArray& ACapabilities = "250 SIZE 1000\r\n")
    {
        Connect(Session + ACapabilities);
        // Throws away the client's side of the greeting, so that later transcripts begin with the
        // transaction.
        Transcript();
    }
    // Sends AMsg with AReplies as the server's answers; returns what the client wrote.
    QByteArray SendWith(TCvMessage& AMsg, const QByteArray& AReplies)
    {
        FPeer.SetInput(AReplies);
        try {
            FClient.Send(AMsg);
        } catch (...) {
            // Saved before the exception leaves, because the return below is not reached then.
            FLastTranscript = Transcript();
            throw;
        }
        return Transcript();
    }

    // Written only when Send throws; after a successful send it keeps its former value, so use
    // SendWith's result there.
    QByteArray FLastTranscript;
};

TEST_F(CvSMTPTransactionTest, StepwiseTransactionCarriesTheWritersTextAndAllRecipients)
{
    Start();
    const auto msg = MakeMessage();
    const QByteArray sent = SendWith(*msg, "250 2.1.0 ok\r\n250 ok\r\n251 ok\r\n"
                                           "250 ok\r\n250 ok\r\n354 go\r\n250 2.0.0 queued\r\n");
    // The first transaction after EHLO needs no RSET (RFC 5321, 4.1.4).
    const QByteArray expected = MailFrom(*MakeMessage()) +
                                "RCPT TO:<a@example.org>\r\nRCPT TO:<b@example.org>\r\n"
                                "RCPT TO:<c@example.org>\r\nRCPT TO:<hidden@example.org>\r\n"
                                "DATA\r\n" +
                                CvComposeMessage(*MakeMessage()) + ".\r\n";
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(sent.contains("\r\n..starts with a dot\r\n"));
    EXPECT_FALSE(sent.mid(sent.indexOf("DATA")).contains("hidden@example.org"));
}

TEST_F(CvSMTPTransactionTest, OnlyTheEndOfDataReplyMayTakeTenMinutes)
{
    Start();
    auto msg = MakeMessage();
    msg->CCList().Clear();
    msg->BccList().Clear();
    msg->Recipients().SetEMailAddresses(QStringLiteral("a@example.org"));
    FClient.ReplyBounds.clear();
    SendWith(*msg, "250 ok\r\n250 ok\r\n354 go\r\n250 ok\r\n");
    const int reply = TCvTCPConnection::DefaultReplyTimeoutBound;
    EXPECT_EQ(reply, 60000);
    EXPECT_EQ(FClient.ReplyBounds,
              (std::vector<int>{reply, reply, reply, TCvSMTPBase::DataReplyTimeoutBound}));
    EXPECT_EQ(FClient.ReplyTimeoutBound(), reply);
    EXPECT_EQ(TCvSMTPBase::DataReplyTimeoutBound, 600000);
}

TEST_F(CvSMTPTransactionTest, EnvelopeSenderComesFromSenderThenFrom)
{
    Start();
    const QByteArray ok = "250 ok\r\n250 ok\r\n354 go\r\n250 ok\r\n";
    auto msg = MakeMessage();
    msg->CCList().Clear();
    msg->BccList().Clear();
    msg->Recipients().SetEMailAddresses(QStringLiteral("a@example.org"));
    msg->Sender().SetAddress(QStringLiteral("  bounce@example.org "));
    EXPECT_TRUE(SendWith(*msg, ok).contains("MAIL FROM: <bounce@example.org> SIZE="));
    const QByteArray reset = "250 reset\r\n";

    msg->Sender().SetAddress(QString());
    msg->FromList().Clear();
    EXPECT_TRUE(SendWith(*msg, reset + ok).contains("MAIL FROM: <> SIZE="));
    EXPECT_EQ(msg->FromList().Count(), 0) << "sending does not add a From item";
}

TEST_F(CvSMTPTransactionTest, RefusedRecipientResetsAndStops)
{
    Start();
    auto msg = MakeMessage();
    const auto e = CaptureError<ECvSMTPReplyError>(
        [&] { SendWith(*msg, "250 ok\r\n550 5.1.1 unknown\r\n250 reset\r\n"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 550);
    EXPECT_EQ(FLastTranscript, MailFrom(*MakeMessage()) + "RCPT TO:<a@example.org>\r\nRSET\r\n");
}

TEST_F(CvSMTPTransactionTest, NotificationCanGoOnButAllRefusedStillFails)
{
    Start();
    QStringList refused;
    FClient.SetOnFailedRecipient([&](TCvSMTPBase&, const QString& AAddress, const QString& ACode,
                                     const QString& AText, bool& VContinue) {
        EXPECT_TRUE(VContinue);
        refused << AAddress + u' ' + ACode + u' ' + AText;
    });
    auto msg = MakeMessage();
    msg->CCList().Clear();
    msg->BccList().Clear();
    const auto e = CaptureError<ECvSMTPReplyError>(
        [&] { SendWith(*msg, "250 ok\r\n550 no a\r\n551 no b\r\n250 reset\r\n"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 551);
    EXPECT_EQ(refused, (QStringList{"a@example.org 550 no a\r\n", "b@example.org 551 no b\r\n"}));
    EXPECT_TRUE(FLastTranscript.endsWith("RCPT TO:<b@example.org>\r\nRSET\r\n"));
}

TEST_F(CvSMTPTransactionTest, WhichRefusalsAreFollowedByRset)
{
    struct TCase {
        const char* Why;
        const char* Replies;
        int Code;
        const char* TranscriptEnd; // nullptr: the MAIL FROM line
    };
    const TCase cases[] = {
        {"MAIL FROM refused: nothing after it", "530 5.7.0 login first\r\n", 530, nullptr},
        {"DATA refused", "250 ok\r\n250 ok\r\n554 no data\r\n250 ok\r\n", 554, "DATA\r\nRSET\r\n"},
        {"end of data refused", "250 ok\r\n250 ok\r\n354 go\r\n552 too big\r\n250 ok\r\n", 552,
         "\r\n.\r\nRSET\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        Start();
        auto msg = MakeMessage();
        msg->CCList().Clear();
        msg->BccList().Clear();
        msg->Recipients().SetEMailAddresses(QStringLiteral("a@example.org"));
        const QByteArray end = c.TranscriptEnd ? QByteArray(c.TranscriptEnd) : MailFrom(*msg);
        const auto e = CaptureError<ECvSMTPReplyError>([&] { SendWith(*msg, c.Replies); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ErrorCode(), c.Code);
        EXPECT_TRUE(FLastTranscript.endsWith(end)) << FLastTranscript.constData();
        FClient.Disconnect(false);
    }
}

TEST_F(CvSMTPTransactionTest, VerpAndMailAgent)
{
    FClient.SetUseVerp(true);
    FClient.SetVerpDelims(QStringLiteral("+="));
    FClient.SetMailAgent(QStringLiteral("Corvelle"));
    auto msg = MakeMessage();
    msg->CCList().Clear();
    msg->BccList().Clear();
    msg->Recipients().SetEMailAddresses(QStringLiteral("a@example.org"));
    const QByteArray ok = "250 ok\r\n250 ok\r\n354 go\r\n250 ok\r\n";

    Start("250 VERP\r\n");
    QByteArray sent = SendWith(*msg, ok);
    EXPECT_TRUE(sent.contains("MAIL FROM: <sender@example.org> VERP=+=\r\n"));
    EXPECT_TRUE(sent.contains("\r\nX-Mailer: Corvelle\r\n"));
    FClient.Disconnect(false);

    Start();
    FClient.SetMailAgent(QString());
    sent = SendWith(*msg, ok);
    EXPECT_TRUE(sent.contains("MAIL FROM: <sender@example.org> XVERP=+= SIZE="));
    EXPECT_FALSE(sent.contains("X-Mailer"));
}

// Every envelope address is checked before anything of the transaction is written, so none
// can close its brackets and add a parameter or a command.
TEST_F(CvSMTPTransactionTest, AnInvalidEnvelopeAddressStopsTheTransactionBeforeItBegins)
{
    // The rows cover a line break that would start a new command, a closing bracket followed by a
    // parameter, and an empty recipient. The last two put the bad text in the sender, which must
    // be checked like a recipient.
    const struct {
        const char* Sender;
        const char* Recipient;
    } cases[] = {
        {"sender@example.org", "a@example.org>\r\nRCPT TO:<evil@x"},
        {"sender@example.org", "a@example.org> NOTIFY=NEVER"},
        {"sender@example.org", ""},
        {"a@x> BODY=8BITMIME", "a@example.org"},
        {"sender@example.org\r\nRSET", "a@example.org"},
    };
    // Pipelining writes its commands as a batch, so the check has to come before that batch too;
    // PIPELINING is announced in that round to let the client use it.
    for (const bool pipelined : {false, true}) {
        FClient.SetPipeLine(pipelined);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Recipient);
            Start(pipelined ? "250 PIPELINING\r\n" : "250 SIZE 1000\r\n");
            auto msg = MakeMessage();
            msg->CCList().Clear();
            msg->BccList().Clear();
            msg->Recipients().Clear();
            // Added as one item so that the text reaches the check as it stands; SetEMailAddresses
            // takes a comma-separated list.
            msg->Recipients().Add().SetAddress(QString::fromLatin1(c.Recipient));
            msg->From().SetAddress(QString::fromLatin1(c.Sender));
            // No replies are scripted for the transaction: the client must throw before it needs
            // one, and not even RSET may have been written.
            EXPECT_THROW(FClient.Send(*msg), ECvInvalidEMailAddress);
            EXPECT_TRUE(Transcript().isEmpty());
            FClient.Disconnect(false);
        }
    }
}

TEST_F(CvSMTPTransactionTest, AQuotedLocalPartTravelsWhole)
{
    Start();
    auto msg = MakeMessage();
    msg->CCList().Clear();
    msg->BccList().Clear();
    msg->Recipients().Clear();
    msg->Recipients().Add().SetAddress(QStringLiteral("\"john doe\"@example.org"));
    const QByteArray sent = SendWith(*msg, "250 ok\r\n250 ok\r\n354 go\r\n250 ok\r\n");
    EXPECT_TRUE(sent.contains("\r\nRCPT TO:<\"john doe\"@example.org>\r\n"));
    EXPECT_TRUE(sent.contains("\r\nTo: \"john doe\"@example.org\r\n"));
}

// RFC 1870: MAIL FROM declares the size of what follows DATA (without dot-stuffing) when the
// server announces SIZE, and a message over the server's limit is refused before MAIL FROM.
TEST_F(CvSMTPTransactionTest, SizeIsDeclaredAndAMessageOverTheLimitNeverStarts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, '\0'));
    file.close();
    const QByteArray ok = "250 ok\r\n250 ok\r\n354 go\r\n250 ok\r\n";
    const auto message = [&] {
        auto msg = MakeMessage();
        msg->CCList().Clear();
        msg->BccList().Clear();
        msg->Recipients().SetEMailAddresses(QStringLiteral("a@example.org"));
        msg->MessageParts().AddPart<TCvAttachmentFile>(path);
        return msg;
    };
    const struct {
        const char* Capability;
        bool Declared;
    } cases[] = {{"250 SIZE 1000000\r\n", true},
                 {"250 size\r\n", true},
                 {"250 SIZE 0\r\n", true},
                 {"250 HELP\r\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Capability);
        Start(c.Capability);
        auto msg = message();
        const QByteArray sent = SendWith(*msg, ok);
        const qsizetype from = sent.indexOf("MAIL FROM:");
        const QByteArray mailFrom = sent.mid(from, sent.indexOf("\r\n", from) - from);
        if (!c.Declared) {
            EXPECT_EQ(mailFrom, "MAIL FROM: <sender@example.org>");
        } else {
            // What went after DATA, without its final "." and with the dot-stuffing undone.
            const qsizetype data = sent.indexOf("DATA\r\n") + 6;
            QByteArray text = sent.mid(data, sent.size() - data - 3);
            text.replace("\r\n..", "\r\n.");
            EXPECT_EQ(mailFrom,
                      "MAIL FROM: <sender@example.org> SIZE=" + QByteArray::number(text.size()));
        }
        FClient.Disconnect(false);
    }

    Start("250 SIZE 5000\r\n");
    auto msg = message();
    EXPECT_TRUE(ThrowsWithMessage<ECvSMTPMessageTooLarge>(
        [&] { SendWith(*msg, ok); }, "The message is larger than the server accepts (5000 bytes)"));
    EXPECT_TRUE(FLastTranscript.isEmpty()) << "nothing of the transaction was sent";
}

// Every refusal gives the same error whether the commands went one by one or in one batch, on a
// fresh or a used connection; after a refusal no message data leaves, also when DATA got 354.
TEST_F(CvSMTPTransactionTest, PipelinedAndStepwiseRefusalsEndTheSameWay)
{
    const struct {
        const char* Why;
        const char* Recipients;
        QByteArray Stepwise;  // replies after MAIL FROM's command (RSET excluded)
        QByteArray Pipelined; // replies to the batch (RSET excluded) and after
        int Code;             // 0: delivered
        bool DataSent;
    } rows[] = {
        {"accepted", "a@example.org", "250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n",
         "250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n", 0, true},
        {"sender refused (RFC 5321: 553)", "a@example.org", "553 bad sender\r\n",
         "553 bad sender\r\n503 sender first\r\n503 sender first\r\n250 reset\r\n", 553, false},
        {"recipient refused", "a@example.org", "250 ok\r\n550 5.1.1 no a\r\n250 reset\r\n",
         "250 ok\r\n550 5.1.1 no a\r\n554 no valid recipients\r\n250 reset\r\n", 550, false},
        {"first of two refused, DATA still agreed (RFC 2920)", "a@example.org, b@example.org",
         "250 ok\r\n550 5.1.1 no a\r\n250 reset\r\n",
         "250 ok\r\n550 5.1.1 no a\r\n250 ok\r\n354 go\r\n", 550, false},
        {"DATA refused", "a@example.org", "250 ok\r\n250 ok\r\n451 later\r\n250 reset\r\n",
         "250 ok\r\n250 ok\r\n451 later\r\n250 reset\r\n", 451, false},
        {"message refused after the data", "a@example.org",
         "250 ok\r\n250 ok\r\n354 go\r\n554 5.7.1 spam\r\n250 reset\r\n",
         "250 ok\r\n250 ok\r\n354 go\r\n554 5.7.1 spam\r\n250 reset\r\n", 554, true},
    };
    for (const auto& row : rows) {
        for (const bool pipelined : {false, true}) {
            for (const bool used : {false, true}) {
                SCOPED_TRACE(std::string(row.Why) + (pipelined ? ", pipelined" : ", stepwise") +
                             (used ? ", used connection" : ", fresh connection"));
                FClient.SetPipeLine(pipelined);
                Start(pipelined ? "250 PIPELINING\r\n" : "250 SIZE 1000\r\n");
                auto msg = MakeMessage();
                msg->CCList().Clear();
                msg->BccList().Clear();
                msg->Recipients().SetEMailAddresses(QString::fromLatin1(row.Recipients));
                auto first = MakeMessage();
                first->CCList().Clear();
                first->BccList().Clear();
                if (used)
                    SendWith(*first, "250 ok\r\n250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n");
                const QByteArray replies = (used ? QByteArray("250 reset\r\n") : QByteArray()) +
                                           (pipelined ? row.Pipelined : row.Stepwise);
                FLastTranscript.clear();
                int code = 0;
                try {
                    FLastTranscript = SendWith(*msg, replies);
                } catch (const ECvSMTPReplyError& E) {
                    code = E.ErrorCode();
                }
                EXPECT_EQ(code, row.Code);
                EXPECT_EQ(FLastTranscript.contains("Subject: Hello"), row.DataSent);
                EXPECT_EQ(FLastTranscript.startsWith("RSET\r\n"), used);
                FClient.Disconnect(false);
            }
        }
    }
}

// RFC 2920: the batch up to DATA in one write; a server without PIPELINING gets one command per
// turn.
TEST_F(CvSMTPTransactionTest, PipeliningOnlyWhereTheServerOffersIt)
{
    FClient.SetPipeLine(true);
    const QByteArray ok = "250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n";
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered ? "offered" : "not offered");
        Start(offered ? "250 PIPELINING\r\n" : "250 SIZE 1000\r\n");
        auto msg = MakeMessage();
        msg->CCList().Clear();
        msg->BccList().Clear();
        msg->Recipients().SetEMailAddresses(QStringLiteral("a@example.org"));
        FPeer.Turns.clear();
        SendWith(*msg, ok);
        ASSERT_GE(FPeer.Turns.size(), 2u);
        const QByteArray from = offered ? "MAIL FROM: <sender@example.org>\r\n" : MailFrom(*msg);
        if (offered)
            EXPECT_EQ(FPeer.Turns[0], from + "RCPT TO:<a@example.org>\r\nDATA\r\n");
        else
            EXPECT_EQ(FPeer.Turns[0], from);
        FClient.Disconnect(false);
    }
}

// A reply that cannot belong to its command in a batch puts every later reply out of step: it
// fails at once instead of waiting for a reply that is not coming.
TEST_F(CvSMTPTransactionTest, DesynchronisedPipelinedRepliesFailAtOnce)
{
    const struct {
        const char* Why;
        QByteArray Replies;
        const char* Reply;
    } rows[] = {
        {"354 to RCPT TO", "250 ok\r\n354 go\r\n", "354 go"},
        {"250 to DATA", "250 ok\r\n250 ok\r\n250 ok\r\n", "250 ok"},
    };
    FClient.SetPipeLine(true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        Start("250 PIPELINING\r\n");
        auto msg = MakeMessage();
        msg->CCList().Clear();
        msg->BccList().Clear();
        msg->Recipients().SetEMailAddresses(QStringLiteral("a@example.org"));
        EXPECT_TRUE(ThrowsWithMessage<ECvSMTPProtocolError>(
            [&] { SendWith(*msg, row.Replies); },
            QStringLiteral("The server's replies do not match the commands: ") +
                QString::fromLatin1(row.Reply)));
        EXPECT_FALSE(FLastTranscript.contains("Subject: Hello"));
        EXPECT_FALSE(FClient.Connected());
    }
}

// The connection's last message takes QUIT along with its final "." where the server pipelines
// (RFC 2920: QUIT may end a group): no round trip of its own. The connection is closed then,
// whatever the reply to the "." said; without PIPELINING the QUIT is left to Disconnect.
TEST_F(CvSMTPTransactionTest, TheLastMessageTakesQuitAlongWhereTheServerPipelines)
{
    const struct {
        const char* Why;
        bool Offered;
        QByteArray AfterData; // the server's replies from the one to the "." on
        int Code;             // 0: delivered
        bool QuitWithDot;
    } rows[] = {
        {"accepted, then 221", true, "250 queued\r\n221 bye\r\n", 0, true},
        {"accepted, closed without a 221: still delivered", true, "250 queued\r\n", 0, true},
        {"refused after the data: no RSET after the QUIT", true, "554 5.7.1 spam\r\n221 bye\r\n",
         554, true},
        {"no PIPELINING offered: the dot alone", false, "250 queued\r\n", 0, false},
    };
    FClient.SetPipeLine(true);
    FClient.SetQuitWithMessage(true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        Start(row.Offered ? "250 PIPELINING\r\n" : "250 SIZE 1000\r\n");
        auto msg = MakeMessage();
        msg->CCList().Clear();
        msg->BccList().Clear();
        msg->Recipients().SetEMailAddresses(QStringLiteral("a@example.org"));
        FPeer.Turns.clear();
        int code = 0;
        QByteArray transcript;
        try {
            transcript = SendWith(*msg, "250 ok\r\n250 ok\r\n354 go\r\n" + row.AfterData);
        } catch (const ECvSMTPReplyError& E) {
            code = E.ErrorCode();
            transcript = FLastTranscript;
        }
        EXPECT_EQ(code, row.Code);
        ASSERT_FALSE(FPeer.Turns.empty());
        const QByteArray end = row.QuitWithDot ? "\r\n.\r\nQUIT\r\n" : "\r\n.\r\n";
        EXPECT_TRUE(FPeer.Turns.back().endsWith(end)) << FPeer.Turns.back().right(40).constData();
        EXPECT_TRUE(transcript.endsWith(end)) << "nothing written after it";
        EXPECT_EQ(FPeer.Opened(), !row.QuitWithDot);
        FClient.Disconnect(false);
    }
}

TEST_F(CvSMTPTransactionTest, SecondSendOnTheConnectionDoesNotLogInAgain)
{
    FClient.SetUsername(QStringLiteral("user"));
    FClient.SetPassword(QStringLiteral("secret"));
    Start("250 AUTH LOGIN\r\n");
    auto msg = MakeMessage();
    msg->CCList().Clear();
    msg->BccList().Clear();
    msg->Recipients().SetEMailAddresses(QStringLiteral("a@example.org"));
    const QByteArray ok = "250 ok\r\n250 ok\r\n354 go\r\n250 ok\r\n";
    EXPECT_TRUE(SendWith(*msg, "334 a\r\n334 b\r\n235 ok\r\n" + ok).startsWith("AUTH LOGIN\r\n"));
    EXPECT_TRUE(SendWith(*msg, "250 reset\r\n" + ok).startsWith("RSET\r\n"));
}

} // namespace

namespace {

// Once the final "." has left, a connection that ends without a reply leaves the message's fate
// open; before that point the same failure means it was not taken.
TEST_F(CvSMTPTransactionTest, AConnectionLostAfterTheFinalDotLeavesTheOutcomeUnknown)
{
    const struct {
        const char* Case;
        QByteArray Replies;
        bool Unknown;
    } rows[] = {
        {"closed after the final dot",
         "250 ok\r\n250 ok\r\n250 ok\r\n250 ok\r\n250 ok\r\n"
         "354 go\r\n",
         true},
        {"closed before DATA was answered", "250 ok\r\n250 ok\r\n250 ok\r\n250 ok\r\n250 ok\r\n",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Start();
        const auto msg = MakeMessage();
        bool unknown = false;
        EXPECT_TRUE(ThrowsOneOf<ECvException>([&] {
            try {
                SendWith(*msg, row.Replies);
            } catch (const ECvSMTPOutcomeUnknown&) {
                unknown = true;
                throw;
            }
        }));
        EXPECT_EQ(unknown, row.Unknown);
    }
}

} // namespace
