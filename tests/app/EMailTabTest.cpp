// The eMail tab: attachment list and e-mail template files.
#include "WindowFixture.h"

#include "mailing/job/TemplateFile.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using TEMailTabTest = TWindowTest;

TEST_F(TEMailTabTest, SavedTemplateHasTheDocumentedLines)
{
    Tf_main& W = Restart();
    W.Edit1->setText("me@example.org");
    // The subject has an equals sign of its own, so its line holds two; the first one separates
    // name from value.
    W.Edit2->setText("a = b");
    W.Memo1->setPlainText("ab\ncd");
    FUI.FileAnswers = {TempPath("t.etmp")};
    W.SaveemailtoFile1->trigger();
    EXPECT_EQ(FUI.Messages(), QStringList({"File saved succesfully."}));
    EXPECT_EQ(FUI.Asked()[0].Filter, "Email templates (*.etmp)|*.etmp");
    EXPECT_EQ(FUI.Asked()[0].Folder, QDir::homePath());
    // "ab" CR LF "cd" in base64 without padding.
    EXPECT_EQ(ReadFile("t.etmp"), "sender=me@example.org\r\nsubject=a = b\r\nbody=YWINCmNk\r\n");
}

TEST_F(TEMailTabTest, TemplateRoundTripRestoresFieldsAndAttachments)
{
    Tf_main& W = Restart();
    // Leading blanks and letters outside ASCII are there on purpose: neither trimming nor a
    // narrower encoding may change a field on its way through the file.
    W.Edit1->setText("  Jürgen <j@x>");
    W.Edit2->setText("Grüße = hello");
    W.Memo1->setPlainText("line 1\n\n  line 3 ünïcödé\n");
    // Deliberately not in alphabetical order, as the loaded list must keep the order of the file.
    W.AttachmentList().Assign({"/tmp/z.pdf", "/tmp/A b.txt"});
    FUI.FileAnswers = {TempPath("t.etmp")};
    W.SaveemailtoFile1->trigger();

    // A new window with cleared fields makes sure that the values checked below come from the file
    // and not from the earlier window.
    Tf_main& R = Restart();
    R.Clearemailfields1->trigger();
    FUI.ClearAsked();
    FUI.FileAnswers = {TempPath("t.etmp")};
    R.Loademailfromfile1->trigger();
    EXPECT_EQ(FUI.Messages(), QStringList({"File opened succesfully."}));
    EXPECT_EQ(R.Edit1->text(), "  Jürgen <j@x>");
    EXPECT_EQ(R.Edit2->text(), "Grüße = hello");
    EXPECT_EQ(R.Memo1->toPlainText(), "line 1\n\n  line 3 ünïcödé\n");
    EXPECT_EQ(R.AttachmentList().Entries(), QStringList({"/tmp/z.pdf", "/tmp/A b.txt"}));
}

// A body or path that begins with U+FEFF is encoded behind a byte-order mark of its own:
// decoding takes the first mark off and keeps the character.
TEST(TemplateFile, ALeadingByteOrderMarkCharacterSurvives)
{
    TEMailTemplate mail;
    mail.Body = QStringLiteral("\uFEFFbody");
    mail.Attachments = {QStringLiteral("\uFEFF/tmp/a.pdf")};
    const TEMailTemplate back = TemplateFromLines(TemplateFileLines(mail));
    EXPECT_EQ(back.Body, mail.Body);
    EXPECT_EQ(back.Attachments, mail.Attachments);
}

// Each name is split off at the first equals sign, so "Sender=x=y" gives "x=y" and the later
// "sender=second" is ignored. "L2Ev" decodes to "/a/" and "L2I", without padding, to "/b"; "L2Q"
// would be "/d" but lies behind the gap at att2. Decoding the body stops at the equals sign after
// "YWJj", which is "abc".
TEST_F(TEMailTabTest, ReadingIsLenient)
{
    // Names in any case, any order, the first one wins; att2 missing ends the attachments.
    const TEMailTemplate T =
        TemplateFromLines({"junk line", "SUBJECT=s", "Sender=x=y", "sender=second", "att0=L2Ev",
                           "ATT1=L2I", "att3=L2Q", "body=YWJj=ignored"});
    EXPECT_EQ(T.Sender, "x=y");
    EXPECT_EQ(T.Subject, "s");
    EXPECT_EQ(T.Body, "abc");
    EXPECT_EQ(T.Attachments, QStringList({"/a/", "/b"}));
}

TEST_F(TEMailTabTest, LoadingATemplateWithoutAttachmentsEmptiesTheList)
{
    Tf_main& W = Restart();
    W.AttachmentList().Assign({"/tmp/old"});
    // Starts with a UTF-8 byte-order mark and ends its lines with LF alone. If the mark were left
    // on, the first name would not match "sender" and Edit1 would not become "s".
    WriteFile("t.etmp", "\xEF\xBB\xBFsender=s\nsubject=\nbody=\n");
    FUI.FileAnswers = {TempPath("t.etmp")};
    W.Loademailfromfile1->trigger();
    EXPECT_EQ(W.AttachmentList().Count(), 0);
    EXPECT_EQ(W.Edit1->text(), "s");
}

TEST_F(TEMailTabTest, FailuresShowTheirBoxes)
{
    Tf_main& W = Restart();
    W.Edit1->setText("kept");
    // The answers are used up in order: the load gets a file that does not exist, the save a
    // folder that does not. A failed load must leave the fields as they were.
    FUI.FileAnswers = {TempPath("missing.etmp"), TempPath("no-folder/t.etmp")};
    W.Loademailfromfile1->trigger();
    W.SaveemailtoFile1->trigger();
    EXPECT_EQ(FUI.Messages(), QStringList({"Failed to open file.", "Failed to save file."}));
    EXPECT_EQ(W.Edit1->text(), "kept");
}

TEST_F(TEMailTabTest, AttachmentsAreListedOnceIgnoringCase)
{
    Tf_main& W = Restart();
    // One answer per click; the empty one stands for a cancelled dialog. "/TMP/B.PDF" differs from
    // the first entry only in case and is dropped, and the two left are listed in sorted order,
    // not in the order added.
    FUI.FileAnswers = {"/tmp/b.pdf", "/tmp/a.pdf", "/TMP/B.PDF", ""};
    for (int I = 0; I < 4; ++I)
        W.Button5->click();
    EXPECT_EQ(W.AttachmentList().Entries(), QStringList({"/tmp/a.pdf", "/tmp/b.pdf"}));
    EXPECT_EQ(FUI.Asked()[0].Filter, "All Files (*.*)|*.*");
    // Row 0 is "/tmp/a.pdf" after sorting, so removing it leaves "/tmp/b.pdf".
    SelectRow(W.ListBox1, 0);
    W.Button6->click();
    EXPECT_EQ(W.AttachmentList().Entries(), QStringList({"/tmp/b.pdf"}));
}

TEST_F(TEMailTabTest, ClearEmailFieldsEmptiesEverything)
{
    Tf_main& W = Restart();
    W.show();
    W.Edit1->setText("a");
    W.Edit2->setText("b");
    W.Memo1->setPlainText("c");
    W.AttachmentList().Assign({"/tmp/x"});
    W.Clearemailfields1->trigger();
    // The joined text is empty only if all three fields are.
    EXPECT_EQ(W.Edit1->text() + W.Edit2->text() + W.Memo1->toPlainText(), "");
    EXPECT_EQ(W.AttachmentList().Count(), 0);
}

} // namespace

namespace {

// The Reply-To and unsubscribe fields: typed in, kept across a restart (the settings file), and
// offered to Start's check; a template carries them.
TEST_F(TEMailTabTest, ReplyToAndUnsubscribeFieldsAreKeptAndChecked)
{
    Tf_main& W = Restart();
    EXPECT_EQ(W.LabelReplyTo->text(), "Reply-To:");
    EXPECT_EQ(W.LabelUnsubscribeMail->text(), "Unsubscribe address:");
    EXPECT_EQ(W.LabelUnsubscribeUrl->text(), "Unsubscribe link:");
    W.EditReplyTo->setText("Desk <desk@club.example>");
    W.EditUnsubscribeMail->setText("leave@club.example");
    W.EditUnsubscribeUrl->setText("https://club.example/u?e={{email}}");
    FUI.FileAnswers = {TempPath("t.etmp")};
    W.SaveemailtoFile1->trigger();

    Tf_main& R = Restart();
    EXPECT_EQ(R.EditReplyTo->text(), "Desk <desk@club.example>");
    EXPECT_EQ(R.EditUnsubscribeMail->text(), "leave@club.example");
    EXPECT_EQ(R.EditUnsubscribeUrl->text(), "https://club.example/u?e={{email}}");
    R.Edit1->setText("news@club.example");
    R.EditUnsubscribeUrl->setText("http://club.example/u");
    EXPECT_EQ(R.Session().ComposeProblem(),
              "The unsubscribe link must begin with https://: http://club.example/u");
    R.EditReplyTo->clear();
    FUI.FileAnswers = {TempPath("t.etmp")};
    R.Loademailfromfile1->trigger();
    EXPECT_EQ(R.EditReplyTo->text(), "Desk <desk@club.example>") << "from the template";
    EXPECT_EQ(R.EditUnsubscribeUrl->text(), "https://club.example/u?e={{email}}");
}

// The body format: the combo mirrors the session, templates carry a "format=" line (none for
// plain text), the settings file keeps it across a restart, and "Load HTML from file..." sets it.
TEST_F(TEMailTabTest, BodyFormatTravelsWithTemplatesSettingsAndHtmlFiles)
{
    Tf_main& W = Restart();
    EXPECT_EQ(W.ComboBodyFormat->currentText(), "Plain text");
    W.Edit1->setText("me@example.org");
    W.Memo1->setPlainText("# Hi");
    W.ComboBodyFormat->setCurrentIndex(1);
    EXPECT_EQ(W.Session().MailJob().Value("format"), "markdown");
    FUI.FileAnswers = {TempPath("md.etmp")};
    W.SaveemailtoFile1->trigger();
    EXPECT_TRUE(ReadFile("md.etmp").contains("\r\nformat=markdown\r\n"));

    Tf_main& R = Restart();
    EXPECT_EQ(R.ComboBodyFormat->currentText(), "Markdown") << "kept in the settings file";
    R.ComboBodyFormat->setCurrentIndex(0);
    FUI.FileAnswers = {TempPath("plain.etmp")};
    R.SaveemailtoFile1->trigger();
    EXPECT_FALSE(ReadFile("plain.etmp").contains("format=")) << "plain text is written as before";
    FUI.FileAnswers = {TempPath("md.etmp")};
    R.Loademailfromfile1->trigger();
    EXPECT_EQ(R.ComboBodyFormat->currentText(), "Markdown");

    WriteFile("page.html", "<p>Caf\xc3\xa9</p>\n");
    FUI.FileAnswers = {TempPath("page.html")};
    R.LoadHtmlFromFile1->trigger();
    EXPECT_EQ(R.Memo1->toPlainText(), QString::fromUtf8("<p>Café</p>\n"));
    EXPECT_EQ(R.ComboBodyFormat->currentText(), "HTML");
    EXPECT_EQ(FUI.Asked().back().Filter, "HTML files (*.html;*.htm)|*.html;*.htm");

    // The HTML file's folder goes with it, into the job, the settings file and templates; a
    // template without one sets none, and clearing the e-mail clears it.
    const QString folder = QFileInfo(TempPath("page.html")).absolutePath();
    EXPECT_EQ(R.Session().MailJob().Value("html_folder"), folder);
    FUI.FileAnswers = {TempPath("page.etmp")};
    R.SaveemailtoFile1->trigger();
    Tf_main& S = Restart();
    EXPECT_EQ(S.Session().HtmlFolder(), folder) << "kept in the settings file";
    FUI.FileAnswers = {TempPath("md.etmp")};
    S.Loademailfromfile1->trigger();
    EXPECT_EQ(S.Session().HtmlFolder(), "") << "md.etmp names no folder";
    FUI.FileAnswers = {TempPath("page.etmp")};
    S.Loademailfromfile1->trigger();
    EXPECT_EQ(S.Session().HtmlFolder(), folder) << "from the template";
    S.Clearemailfields1->trigger();
    EXPECT_EQ(S.Session().HtmlFolder(), "");
}

} // namespace
