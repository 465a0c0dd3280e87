// The preview and Send Test of the real main window (offscreen) against aiosmtpd: the preview of
// the third entry shows, byte for byte, the subject the third recipient then receives from a
// run; Send Test delivers one message to the address given and leaves the journal and the run
// buttons as they were; and a window run closes the connection it kept once it ends.

#include "app/PreviewWindow.h"
#include "app/u_main.h"
#include "mailing/run/RunHistory.h"
#include "mailing/run/RunJournal.h"

#include "CvMessageDescription.h"
#include "CvTestServerProcess.h"
#include "DeliveryTestServer.h"
#include "tests/app/WindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The header field AName of a written message (or of its header lines alone) as its bytes: the
// line and its continuation lines, CR LF included.
QByteArray RawField(const QByteArray& AMessage, const QByteArray& AName)
{
    const qsizetype end = AMessage.indexOf("\r\n\r\n");
    const QByteArray header = "\r\n" + (end < 0 ? AMessage : AMessage.left(end + 2));
    qsizetype start = header.indexOf("\r\n" + AName + ": ");
    if (start < 0)
        return {};
    start += 2;
    qsizetype stop = header.indexOf("\r\n", start);
    while (stop >= 0 && stop + 2 < header.size() &&
           (header[stop + 2] == ' ' || header[stop + 2] == '\t'))
        stop = header.indexOf("\r\n", stop + 2);
    return header.mid(start, stop + 2 - start);
}

class MergePreviewTest : public TWindowTest {
protected:
    MergePreviewTest() { FUI.DefaultChoice = 0; } // Yes to the question before a run

    // The window with a mailing over three recipients with fields, on the SMTP route to this
    // test's server, 1 s between two sends.
    Tf_main& PrepareMailing()
    {
        FServer = std::make_unique<TDeliveryTestServer>(TDeliveryServerKind::Plain);
        EXPECT_NE(FServer->Port(), 0);
        Tf_main& W = Restart();
        W.Edit1->setText(QStringLiteral("Alice Sender <alice@example.org>"));
        // Non-ASCII and long enough to be encoded and folded.
        W.Edit2->setText(QStringLiteral("Ihr Zertifikat, {{Name}} \u2014 {{#Company}}{{Company}}, "
                                        "{{/Company}}bitte aufbewahren und nicht verlieren"));
        W.Memo1->setPlainText(QStringLiteral("Liebe(r) {{Name}},\nanbei."));
        W.RecipientList().AssignTable(
            {"Name", "Company"}, {"ann@example.org", "bob@example.org", "cy@example.org"},
            {{"Ann", "Acme"}, {"Bob", ""}, {QStringLiteral("C\u00fd \u00d8rsted"), "Initech"}});
        W.RadioButton2->setChecked(true);
        W.Edit4->setText(QStringLiteral("localhost"));
        W.Edit5->setText(QString::number(FServer->Port()));
        W.CheckBox1->setChecked(false);
        Action("N1s1")->trigger();
        return W;
    }

    // Handles events until ADone holds (at most 30 s); AOnPump acts meanwhile.
    bool WaitFor(const std::function<bool()>& ADone)
    {
        QElapsedTimer clock;
        clock.start();
        while (!ADone() && clock.elapsed() < 30000)
            FUI.WaitForEvents(20);
        return ADone();
    }

    static QStringList Log(Tf_main& W)
    {
        QStringList lines;
        for (int i = 0; i < W.ListBox3->count(); ++i)
            lines << W.ListBox3->item(i)->text();
        return lines;
    }

    std::unique_ptr<TDeliveryTestServer> FServer;
};

TEST_F(MergePreviewTest, ThePreviewShowsTheSubjectTheThirdRecipientReceives)
{
    Tf_main& W = PrepareMailing();
    W.RecipientList().MakeCurrent(2);
    W.ButtonPreview->click();
    TPreviewWindow* P = W.Preview();
    ASSERT_NE(P, nullptr);
    ASSERT_TRUE(WaitFor([P] { return !P->Building(); }));
    const QByteArray previewed = RawField(P->Current().Header, "Subject");
    const QString shown = P->EditPreviewSubject->text();
    ASSERT_FALSE(previewed.isEmpty());
    EXPECT_TRUE(previewed.contains("=?")) << "encoded, as the test means it to be";
    P->close();

    W.Button1->click();
    ASSERT_TRUE(WaitFor([&W] { return !W.Sending(); }));
    ASSERT_EQ(FServer->StoredCount(), 3);
    const QByteArray received = CvReadFile(FServer->StoredPath(3));
    EXPECT_EQ(RawField(received, "Subject"), previewed) << "byte for byte";
    EXPECT_EQ(CvDescribeMessage(FServer->StoredPath(3))["subject"].toString(), shown)
        << "what the preview shows is what Python reads";
    EXPECT_EQ(shown, QStringLiteral("Ihr Zertifikat, C\u00fd \u00d8rsted \u2014 Initech, bitte "
                                    "aufbewahren und nicht verlieren"));
}

TEST_F(MergePreviewTest, SendTestDeliversOneMessageAndLeavesTheRunAsItWas)
{
    Tf_main& W = PrepareMailing();
    // A run aborted after its first message: Send to the Rest is offered.
    FUI.OnPump = [this, &W] {
        if (W.Sending() && FServer->StoredCount() == 1 && W.Button1->text() == "Abort")
            W.Button1->click();
    };
    W.Button1->click();
    ASSERT_TRUE(WaitFor([&W] { return !W.Sending(); }));
    FUI.OnPump = nullptr;
    ASSERT_EQ(FServer->StoredCount(), 1);
    ASSERT_FALSE(W.ButtonSendRest->isHidden());
    const QStringList runs = CvRunFoldersNewestFirst(CvDefaultRunsFolder());
    ASSERT_EQ(runs.size(), 1);
    const QByteArray journal = CvReadFile(QDir(runs[0]).filePath("journal.csv"));
    const auto buttons = [&W] {
        QStringList state;
        for (QPushButton* button :
             {W.Button1, W.ButtonSendRest, W.ButtonRetryFailed, W.ButtonSendTest})
            state << button->text() + (button->isHidden() ? " hidden" : " shown") +
                         (button->isEnabled() ? " enabled" : " disabled");
        return state;
    };
    const QStringList before = buttons();
    const int choices = int(FUI.Choices().size());

    W.RecipientList().MakeCurrent(2);
    FUI.TextAnswers = {QString("tester@example.net")};
    W.ButtonSendTest->click();
    ASSERT_TRUE(WaitFor([&W] { return !W.SendingTest(); }));

    ASSERT_EQ(FServer->StoredCount(), 2) << "one message more";
    const QStringList record = FServer->Record();
    EXPECT_EQ(record.filter("RCPT TO").last(), "RCPT TO:<tester@example.net>");
    EXPECT_EQ(record.filter("cy@example.org").size(), 0) << "the recipient gets nothing";
    const QJsonObject sent = CvDescribeMessage(FServer->StoredPath(2));
    EXPECT_EQ(sent["to"].toString(), "tester@example.net");
    EXPECT_EQ(sent["subject"].toString(),
              QStringLiteral("Ihr Zertifikat, C\u00fd \u00d8rsted \u2014 Initech, bitte "
                             "aufbewahren und nicht verlieren"))
        << "the recipient's own subject, unmarked";
    EXPECT_EQ(sent["body"].toString(), QStringLiteral("Liebe(r) C\u00fd \u00d8rsted,\nanbei.\n"));
    EXPECT_TRUE(
        Log(W).value(0).endsWith("> Test message for cy@example.org sent to tester@example.net."))
        << Log(W).value(0).toStdString();

    EXPECT_EQ(buttons(), before);
    EXPECT_EQ(int(FUI.Choices().size()), choices) << "no run was asked for";
    EXPECT_EQ(CvRunFoldersNewestFirst(CvDefaultRunsFolder()), runs) << "no run folder";
    EXPECT_EQ(CvReadFile(QDir(runs[0]).filePath("journal.csv")), journal) << "not journaled";
    EXPECT_EQ(FUI.Messages(), QStringList()) << "no box";
}

TEST_F(MergePreviewTest, AWindowRunClosesTheConnectionItKeptWhenItEnds)
{
    Tf_main& W = PrepareMailing();
    ASSERT_TRUE(W.CheckReuseConnection->isChecked());
    W.RecipientList().AssignTable({"Name", "Company"}, {"ann@example.org", "bob@example.org"},
                                  {{"Ann", ""}, {"Bob", ""}});
    W.Button1->click();
    ASSERT_TRUE(WaitFor([&W] { return !W.Sending(); }));
    ASSERT_EQ(FServer->StoredCount(), 2);
    EXPECT_TRUE(WaitFor([this] { return FServer->Record().contains("QUIT"); }))
        << "the kept connection is ended politely once the run is over";
    EXPECT_EQ(FServer->Record().filter("EHLO").size(), 1) << "kept between the two";
}

} // namespace
