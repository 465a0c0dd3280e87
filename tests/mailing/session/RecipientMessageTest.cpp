// One recipient's message below the window: as a run fills it (the preview, the test send and
// the dry run take it from here), read back from the writer's bytes, and the test send that
// delivers it once to another address.
#include "mailing/session/RecipientMessage.h"
#include "mailing/session/MessagePreview.h"
#include "mailing/session/TestSend.h"
#include "tests/mailing/run/EventLoop.h"
#include "tests/support/CvQtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace {

class RecipientMessageTest : public ::testing::Test {
protected:
    RecipientMessageTest()
    {
        CvTestApplication();
        FSession.SetSender("Alice <alice@example.org>");
        FSession.SetSubject("Your certificate, {{Name}}");
        FSession.SetBody("Dear {{Name}},\n{{#Company}}from {{Company}}\n{{/Company}}bye");
        FSession.Recipients().AssignTable(
            {"Name", "Company", "File"},
            {"ann@example.org", "bob@example.org", QStringLiteral("C\u00fd <cy@example.org>")},
            {{"Ann", "Acme", "ann.pdf"},
             {"Bob", "", "bob.pdf"},
             {QStringLiteral("C\u00fd"), "Initech", "cy.pdf"}});
        FSession.Attachments().Add(FDir.filePath("{{File}}"));
        for (const char* name : {"ann.pdf", "cy.pdf"}) {
            QFile file(FDir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1234, 'x'));
        }
    }

    QTemporaryDir FDir;
    TMailingSession FSession;
};

TEST_F(RecipientMessageTest, EachEntryGetsItsOwnMessageOrTheReasonItCannot)
{
    const struct {
        int Index;
        QString Subject; // the template filled with the row's name (the list above)
        QString Body;    // the section on Company kept or left out
        QString Problem;
    } rows[] = {
        {0, "Your certificate, Ann", "Dear Ann,\nfrom Acme\nbye\n", ""},
        {1, "Your certificate, Bob", {}, "Attachment not found: " + FDir.filePath("bob.pdf")},
        {2, QStringLiteral("Your certificate, C\u00fd"), "Dear C\u00fd,\nfrom Initech\nbye\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Index);
        const TRecipientMessage message = CvRecipientMessage(FSession, row.Index);
        EXPECT_EQ(message.Entry, FSession.Recipients().Entry(row.Index));
        EXPECT_EQ(message.Message.Mail.Value("subject"), row.Subject);
        EXPECT_EQ(message.Problem, row.Problem);
        const TMessagePreview preview = CvPreviewMessage(message);
        EXPECT_EQ(preview.Problem, row.Problem) << "shown instead of the message";
        if (!row.Problem.isEmpty())
            continue;
        EXPECT_EQ(preview.Message.Subject, row.Subject);
        EXPECT_EQ(preview.Message.Body, row.Body);
        EXPECT_EQ(TCvReadMessage::Joined(preview.Message.To), message.Entry);
        ASSERT_EQ(preview.Message.Attachments.size(), 1);
        EXPECT_EQ(preview.Message.Attachments[0].Size, 1234);
        EXPECT_TRUE(preview.Header.startsWith("From: \"Alice\" <alice@example.org>\r\n"))
            << preview.Header.toStdString();
        EXPECT_TRUE(preview.Header.endsWith("\r\n") && !preview.Header.endsWith("\r\n\r\n"));
        EXPECT_TRUE(preview.Source.startsWith(preview.Header + "\r\n"));
        EXPECT_EQ(preview.Source.size(), preview.SourceSize) << "within the bound: whole";
    }
}

TEST_F(RecipientMessageTest, ProblemsOfTheTemplateOrTheAddressAreShownInPlace)
{
    FSession.SetSubject("Hello {{Nickname}}");
    EXPECT_TRUE(CvPreviewMessage(CvRecipientMessage(FSession, 0)).Problem.contains("\"Nickname\""));
    FSession.SetSubject("Hello");
    FSession.Recipients().Replace(0, "not an address");
    EXPECT_EQ(CvPreviewMessage(CvRecipientMessage(FSession, 0)).Problem,
              "'not an address' is not a valid e-mail address");
}

// Records the deliveries it is given and answers with AOutcome.
class TRecordingDeliverer : public TDeliverer {
public:
    explicit TRecordingDeliverer(TDeliveryOutcome AOutcome) : FOutcome(std::move(AOutcome)) {}
    TDeliveryOutcome Deliver(const TDeliveryRequest& ARequest) override
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FRequests.push_back(ARequest);
        return FOutcome;
    }
    std::vector<TDeliveryRequest> Requests()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FRequests;
    }

private:
    TDeliveryOutcome FOutcome;
    std::mutex FMutex;
    std::vector<TDeliveryRequest> FRequests;
};

TEST_F(RecipientMessageTest, ATestSendDeliversTheRecipientsMessageOnceToTheTestAddress)
{
    const struct {
        const char* What;
        int Index;
        TDeliveryOutcome Outcome;
        int Deliveries;
        QString Line; // after the time stamp
    } rows[] = {
        {"accepted", 2, TDeliveryOutcome::Delivered(), 1,
         QStringLiteral("Test message for C\u00fd <cy@example.org> sent to me@example.net.")},
        {"refused", 0, TDeliveryOutcome::Failed("550 5.1.1 No such user"), 1,
         "Test message for ann@example.org to me@example.net failed. 550 5.1.1 No such user"},
        {"the recipient's file is missing: nothing is sent", 1, TDeliveryOutcome::Delivered(), 0,
         "Test message for bob@example.org to me@example.net failed. Attachment not found: " +
             FDir.filePath("bob.pdf")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        TRecordingDeliverer deliverer(row.Outcome);
        TTestSend send(deliverer);
        QStringList lines;
        QObject::connect(&send, &TTestSend::Ended,
                         [&](const QString& ALine, bool) { lines << ALine; });
        send.Start(FSession, row.Index, " me@example.net ");
        ASSERT_TRUE(SpinUntil([&] { return !send.Active(); }));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith("> " + row.Line)) << lines[0].toStdString();
        const std::vector<TDeliveryRequest> requests = deliverer.Requests();
        ASSERT_EQ(int(requests.size()), row.Deliveries);
        if (requests.empty())
            continue;
        const TRecipientMessage own = CvRecipientMessage(FSession, row.Index);
        EXPECT_EQ(requests[0].Mail.Value("to"), "me@example.net") << "envelope and To";
        EXPECT_EQ(requests[0].Mail.Value("subject"), own.Message.Mail.Value("subject"))
            << "the recipient's own subject, unmarked";
        EXPECT_EQ(requests[0].Body, own.Message.Body);
        EXPECT_EQ(requests[0].PersonalAttachments, own.Message.PersonalAttachments);
    }
}

TEST_F(RecipientMessageTest, ATestSendNeedsOneValidAddressAndASessionThatCanSend)
{
    for (const char* address : {"", "me", "a@example.org, b@example.org", "a@example.org\r\nRCPT"})
        EXPECT_EQ(TTestSend::AddressProblem(address),
                  "The test address is not a valid e-mail address.")
            << address;
    EXPECT_EQ(TTestSend::AddressProblem("Me <me@example.net>"), "");
    EXPECT_EQ(TTestSend::Problem(FSession), "");
    FSession.SetSender("");
    EXPECT_EQ(TTestSend::Problem(FSession), "The sender is not a valid e-mail address.");
    FSession.Recipients().Clear();
    EXPECT_EQ(TTestSend::Problem(FSession), "No recipients listed.");
}

} // namespace
