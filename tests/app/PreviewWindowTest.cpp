// The preview window (real, offscreen) and Send Test of the main window, against a stand-in
// deliverer: what the preview shows of the current recipient's message, how it steps through
// the list and follows edits, problems in place, saving the message; the test send's question,
// its log line, and the buttons that wait for it.
#include "app/PreviewWindow.h"

#include "RunFixture.h"
#include "app/MessageBrowser.h"
#include "message/CvMessageReader.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>

namespace {

class PreviewWindowTest : public TRunWindowTest {
protected:
    // Four recipients with fields; the second one's own file is missing.
    Tf_main& PrepareMailing()
    {
        Tf_main& W = Prepare({});
        W.Edit1->setText(QStringLiteral("Alice Sender <alice@example.org>"));
        W.Edit2->setText(QStringLiteral("Your certificate, {{Name}}"));
        W.Memo1->setPlainText(
            QStringLiteral("Dear {{Name}},\n{{#Company}}of {{Company}},\n{{/Company}}here it is."));
        W.RecipientList().AssignTable(
            {"Name", "Company", "Certificate"},
            {"ann@example.org", "bob@example.org", "cy@example.org", "dee@example.org"},
            {{"Ann", "Acme", "ann.pdf"},
             {"Bob", "", "bob.pdf"},
             {QStringLiteral("C\u00fd \u00d8rsted"), "Initech", "cy.pdf"},
             {"Dee", "", "dee.pdf"}});
        for (const char* Name : {"ann.pdf", "cy.pdf", "dee.pdf"})
            WriteFile(Name, QByteArray(Name[0] == 'c' ? 4321 : 10, 'x'));
        W.AttachmentList().Add(TempPath("{{Certificate}}"));
        return W;
    }

    // Opens the preview with a click and waits for what it shows.
    TPreviewWindow& OpenPreview(Tf_main& W)
    {
        W.ButtonPreview->click();
        TPreviewWindow* P = W.Preview();
        EXPECT_NE(P, nullptr);
        WaitShown(*P);
        return *P;
    }
    // Handles events until the preview has shown what it was building.
    static void WaitShown(TPreviewWindow& P)
    {
        QElapsedTimer Clock;
        Clock.start();
        while ((P.Building() || !P.isVisible()) && Clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(P.Building());
    }
    static QStringList Attachments(const TPreviewWindow& P)
    {
        QStringList Rows;
        for (int i = 0; i < P.ListPreviewAttachments->topLevelItemCount(); ++i)
            Rows << P.ListPreviewAttachments->topLevelItem(i)->text(0) + " | " +
                        P.ListPreviewAttachments->topLevelItem(i)->text(1);
        return Rows;
    }
};

TEST_F(PreviewWindowTest, ShowsTheCurrentRecipientsMessageAndStepsThroughTheList)
{
    Tf_main& W = PrepareMailing();
    W.RecipientList().MakeCurrent(2);
    TPreviewWindow& P = OpenPreview(W);

    EXPECT_EQ(P.LabelPreviewRecipient->text(), "Recipient 3 of 4: cy@example.org");
    EXPECT_EQ(P.PagesPreview->currentIndex(), 0);
    EXPECT_EQ(P.EditPreviewFrom->text(), "Alice Sender <alice@example.org>");
    EXPECT_EQ(P.EditPreviewTo->text(), "cy@example.org");
    EXPECT_EQ(P.EditPreviewSubject->text(),
              QStringLiteral("Your certificate, C\u00fd \u00d8rsted"));
    EXPECT_TRUE(QDateTime::fromString(P.EditPreviewDate->text(), Qt::RFC2822Date).isValid())
        << P.EditPreviewDate->text().toStdString();
    EXPECT_EQ(P.MemoPreviewBody->toPlainText(),
              QStringLiteral("Dear C\u00fd \u00d8rsted,\nof Initech,\nhere it is.\n"));
    EXPECT_EQ(Attachments(P), QStringList{"cy.pdf | " + QLocale().toString(4321) + " bytes"});
    EXPECT_TRUE(P.RadioPreviewHtml->isHidden()) << "a plain-text message has no HTML";
    EXPECT_EQ(P.PagesPreviewBody->currentWidget(), P.MemoPreviewBody);
    EXPECT_TRUE(P.ButtonPreviewPrevious->isEnabled());
    EXPECT_TRUE(P.ButtonPreviewSaveMessage->isEnabled());

    // Next moves the list's current entry, the one Send Test sends.
    P.ButtonPreviewNext->click();
    WaitShown(P);
    EXPECT_EQ(W.RecipientList().CurrentIndex(), 3);
    EXPECT_EQ(P.EditPreviewSubject->text(), "Your certificate, Dee");
    EXPECT_EQ(P.MemoPreviewBody->toPlainText(), "Dear Dee,\nhere it is.\n") << "no Company";
    EXPECT_FALSE(P.ButtonPreviewNext->isEnabled()) << "the last entry";

    // A click in the list moves the preview.
    SetCurrentRow(W.ListBox2, 0);
    WaitShown(P);
    EXPECT_EQ(P.LabelPreviewRecipient->text(), "Recipient 1 of 4: ann@example.org");
    EXPECT_FALSE(P.ButtonPreviewPrevious->isEnabled()) << "the first entry";
    EXPECT_EQ(FUI.Messages(), QStringList()) << "no box";
}

TEST_F(PreviewWindowTest, AnHtmlBodyShowsRenderedWithSwitchesToThePlainTextAndTheSource)
{
    Tf_main& W = PrepareMailing();
    W.ComboBodyFormat->setCurrentIndex(W.ComboBodyFormat->findText("HTML"));
    W.Memo1->setPlainText(QStringLiteral("<p>Dear <b>{{Name}}</b>,</p><ul><li>one</li></ul>"));
    // A message past the source's bound: 700,000 bytes of attachment become about 950,000.
    WriteFile("large.bin", QByteArray(700000, 'z'));
    W.AttachmentList().Add(TempPath("large.bin"));
    W.RecipientList().MakeCurrent(2);
    TPreviewWindow& P = OpenPreview(W);

    const QString Name = QStringLiteral("C\u00fd \u00d8rsted");
    ASSERT_EQ(P.PagesPreview->currentIndex(), 0);
    EXPECT_FALSE(P.RadioPreviewHtml->isHidden());
    EXPECT_TRUE(P.RadioPreviewHtml->isChecked());
    EXPECT_EQ(P.PagesPreviewBody->currentWidget(), P.BrowserPreviewHtml);
    EXPECT_TRUE(P.BrowserPreviewHtml->toPlainText().contains("Dear " + Name + ","))
        << P.BrowserPreviewHtml->toPlainText().toStdString();
    EXPECT_TRUE(P.BrowserPreviewHtml->toHtml().contains("font-weight:700")) << "rendered bold";
    EXPECT_EQ(Attachments(P).size(), 2) << "the HTML form is no attachment";

    P.RadioPreviewPlainText->click();
    EXPECT_EQ(P.PagesPreviewBody->currentWidget(), P.MemoPreviewBody);
    EXPECT_TRUE(P.MemoPreviewBody->toPlainText().contains("Dear " + Name + ",\n\n- one"))
        << P.MemoPreviewBody->toPlainText().toStdString();

    P.RadioPreviewSource->click();
    EXPECT_EQ(P.PagesPreviewBody->currentWidget(), P.MemoPreviewSource);
    const QString Source = P.MemoPreviewSource->toPlainText();
    EXPECT_TRUE(Source.startsWith(QString::fromUtf8(P.Current().Header).replace("\r\n", "\n")));
    EXPECT_TRUE(Source.contains("Content-Type: text/html"));
    const QString Cut =
        QStringLiteral("[Cut here: the first %1 of the message's %2 bytes are shown.]")
            .arg(QLocale().toString(P.Current().Source.size()),
                 QLocale().toString(P.Current().SourceSize));
    EXPECT_TRUE(Source.endsWith("\n" + Cut)) << Source.right(200).toStdString();
    EXPECT_LE(P.Current().Source.size(), MessagePreviewSourceBytes);
    EXPECT_GT(P.Current().SourceSize, 900000);
    // An assistive tool toggles a switch instead of clicking it.
    P.RadioPreviewPlainText->toggle();
    EXPECT_EQ(P.PagesPreviewBody->currentWidget(), P.MemoPreviewBody);
    P.RadioPreviewSource->toggle();
    EXPECT_EQ(P.PagesPreviewBody->currentWidget(), P.MemoPreviewSource);

    // The view chosen stays with the next recipient; a plain-text message has no HTML view.
    P.ButtonPreviewNext->click();
    WaitShown(P);
    EXPECT_EQ(P.PagesPreviewBody->currentWidget(), P.MemoPreviewSource);
    P.RadioPreviewHtml->click();
    W.ComboBodyFormat->setCurrentIndex(W.ComboBodyFormat->findText("Plain text"));
    QSignalSpy Updated(&P, &TPreviewWindow::Updated);
    ASSERT_TRUE(Updated.wait(5000));
    WaitShown(P);
    EXPECT_TRUE(P.RadioPreviewHtml->isHidden());
    EXPECT_EQ(P.PagesPreviewBody->currentWidget(), P.MemoPreviewBody);
    EXPECT_TRUE(P.BrowserPreviewHtml->toPlainText().isEmpty());
    EXPECT_EQ(FUI.Messages(), QStringList()) << "no box";
}

TEST_F(PreviewWindowTest, ThePreviewOfAMarkdownBodyShowsItsImage)
{
    Tf_main& W = PrepareMailing();
    QImage Image(9, 4, QImage::Format_RGB32);
    Image.fill(Qt::blue);
    ASSERT_TRUE(Image.save(TempPath("logo.png"), "PNG"));
    W.ComboBodyFormat->setCurrentIndex(W.ComboBodyFormat->findText("Markdown"));
    W.Memo1->setPlainText("Hello {{Name}}\n\n![logo](" + TempPath("logo.png") + ")");
    TPreviewWindow& P = OpenPreview(W);

    ASSERT_EQ(P.PagesPreviewBody->currentWidget(), P.BrowserPreviewHtml);
    const QRegularExpressionMatch Cid =
        QRegularExpression(QStringLiteral("src=\"(cid:[^\"]+)\"")).match(P.Current().Message.Html);
    ASSERT_TRUE(Cid.hasMatch()) << P.Current().Message.Html.toStdString();
    P.BrowserPreviewHtml->grab(); // laid out and painted
    const QImage Shown = P.BrowserPreviewHtml->document()
                             ->resource(QTextDocument::ImageResource, QUrl(Cid.captured(1)))
                             .value<QImage>();
    EXPECT_EQ(Shown.size(), QSize(9, 4));
    EXPECT_EQ(Shown.pixelColor(4, 2), QColor(Qt::blue));
    EXPECT_EQ(Attachments(P), QStringList{"ann.pdf | " + QLocale().toString(10) + " bytes"})
        << "the image is no attachment";
}

TEST_F(PreviewWindowTest, AProblemIsShownInPlaceOfTheMessage)
{
    Tf_main& W = PrepareMailing();
    W.RecipientList().MakeCurrent(1);
    TPreviewWindow& P = OpenPreview(W);
    EXPECT_EQ(P.PagesPreview->currentIndex(), 1) << "the problem's page";
    EXPECT_EQ(P.LabelPreviewProblem->text(), "Attachment not found: " + TempPath("bob.pdf"));
    EXPECT_FALSE(P.ButtonPreviewSaveMessage->isEnabled());

    // An edit shows once it rests: a field no column has.
    QSignalSpy Updated(&P, &TPreviewWindow::Updated);
    W.Edit2->setText(QStringLiteral("Hello {{Nickname}}"));
    ASSERT_TRUE(Updated.wait(5000));
    WaitShown(P);
    EXPECT_TRUE(P.LabelPreviewProblem->text().contains("\"Nickname\""))
        << P.LabelPreviewProblem->text().toStdString();

    W.Edit2->setText(QStringLiteral("Hello {{Name}}"));
    W.RecipientList().MakeCurrent(0);
    Updated.clear();
    ASSERT_TRUE(Updated.wait(5000));
    WaitShown(P);
    EXPECT_EQ(P.PagesPreview->currentIndex(), 0);
    EXPECT_EQ(P.EditPreviewSubject->text(), "Hello Ann");
    EXPECT_EQ(FUI.Messages(), QStringList()) << "no box";
}

TEST_F(PreviewWindowTest, SaveMessageAsWritesTheShownRecipientsMessage)
{
    Tf_main& W = PrepareMailing();
    W.RecipientList().MakeCurrent(2);
    TPreviewWindow& P = OpenPreview(W);
    FUI.FileAnswers = {TempPath("cy")};
    P.ButtonPreviewSaveMessage->click();
    ASSERT_EQ(FUI.Asked().back().What, "save");
    EXPECT_EQ(FUI.Asked().back().Filter, "E-mail messages (*.eml)|*.eml");
    const TCvReadMessage Saved = CvReadMessage(ReadFile("cy.eml"));
    EXPECT_EQ(Saved.Subject, P.EditPreviewSubject->text());
    EXPECT_EQ(Saved.Body, P.MemoPreviewBody->toPlainText());
    EXPECT_EQ(TCvReadMessage::Joined(Saved.To), "cy@example.org");
    EXPECT_EQ(FUI.Messages(), QStringList()) << "no box";

    // The eMail tab's "Save Message As..." saves the first recipient's own message.
    FUI.FileAnswers = {TempPath("first")};
    Action("SaveMessageAs1")->trigger();
    EXPECT_EQ(CvReadMessage(ReadFile("first.eml")).Subject, "Your certificate, Ann");
}

TEST_F(PreviewWindowTest, ClosingTheMainWindowWithAPreviewBeingBuiltIsClean)
{
    Tf_main& W = PrepareMailing();
    W.ButtonPreview->click();
    QPointer<TPreviewWindow> P = W.Preview();
    W.Edit2->setText(QStringLiteral("Changed, {{Name}}")); // a rebuild is due
    CloseWindow();
    EXPECT_TRUE(P.isNull()) << "the preview goes with the window";
    QCoreApplication::processEvents(); // a build that ends now has nothing to go to
}

TEST_F(PreviewWindowTest, SendTestAsksForTheAddressAndLogsTheOutcome)
{
    Tf_main& W = PrepareMailing();
    W.RecipientList().MakeCurrent(2);
    std::atomic<bool> Release = false;
    OnDelivery = [&](int) {
        while (!Release)
            QThread::msleep(5);
        return TDeliveryOutcome::Delivered();
    };

    FUI.TextAnswers = {std::nullopt};
    W.ButtonSendTest->click();
    ASSERT_EQ(FUI.Asked().back().What, "text");
    EXPECT_EQ(FUI.Asked().back().Text, "Send the message of cy@example.org as a test to:");
    EXPECT_EQ(FUI.Asked().back().Default, "alice@example.org") << "the sender's address";
    EXPECT_FALSE(W.SendingTest()) << "cancelled";

    FUI.TextAnswers = {QString("two@example.org, three@example.org")};
    W.ButtonSendTest->click();
    EXPECT_EQ(FUI.Messages(), QStringList{"The test address is not a valid e-mail address."});
    EXPECT_FALSE(W.SendingTest());

    FUI.TextAnswers = {QString("Me <me@example.net>")};
    W.ButtonSendTest->click();
    EXPECT_TRUE(W.SendingTest());
    EXPECT_FALSE(W.ButtonSendTest->isEnabled());
    EXPECT_FALSE(W.Button1->isEnabled()) << "no run shares the deliverer meanwhile";
    Release = true;
    QElapsedTimer Clock;
    Clock.start();
    while (W.SendingTest() && Clock.elapsed() < 10000)
        FUI.WaitForEvents(20);
    EXPECT_TRUE(W.ButtonSendTest->isEnabled());
    EXPECT_TRUE(W.Button1->isEnabled());
    ASSERT_EQ(Log(W).size(), 1);
    EXPECT_TRUE(
        LogLineIs(Log(W)[0], "Test message for cy@example.org sent to Me <me@example.net>."));
    const std::vector<TDeliveryCall> Delivered = Calls();
    ASSERT_EQ(Delivered.size(), 1u);
    TMailJob Sent;
    for (const QString& Line : Delivered[0].MailLines)
        Sent.SetValue(Line.section(u'=', 0, 0), Line.section(u'=', 1));
    EXPECT_EQ(Sent.Value("to"), "Me <me@example.net>");
    EXPECT_EQ(Sent.Value("subject"), QStringLiteral("Your certificate, C\u00fd \u00d8rsted"));
    EXPECT_FALSE(W.Sending()) << "no run";
}

TEST_F(PreviewWindowTest, SendTestIsDisabledDuringARun)
{
    Tf_main& W = PrepareMailing();
    W.Edit2->setText(QStringLiteral("Plain"));
    W.AttachmentList().Clear();
    std::atomic<bool> Release = false;
    OnDelivery = [&](int) {
        while (!Release)
            QThread::msleep(5);
        return TDeliveryOutcome::Delivered();
    };
    W.Button1->click();
    ASSERT_TRUE(W.Sending());
    EXPECT_FALSE(W.ButtonSendTest->isEnabled());
    EXPECT_TRUE(W.Button1->isEnabled()) << "Abort";
    Release = true;
    W.Button1->click(); // Abort
    RunUntilIdle(W);
    EXPECT_TRUE(W.ButtonSendTest->isEnabled());
}

} // namespace
