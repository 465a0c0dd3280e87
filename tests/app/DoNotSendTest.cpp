// The do-not-send list in the real window, offscreen: a run leaves out whoever is on it and the
// question before the run counts them; the list's dialog adds, removes, imports and exports; the
// log's pop-up menu adds the recipients of the selected lines; a list file that is no file is
// not waited on and is told once.

#include "app/DoNotSendDialog.h"
#include "mailing/session/DoNotSendList.h"

#include "RunFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>

#include <sys/stat.h>

namespace {

class DoNotSendTest : public TRunWindowTest {
protected:
    QString ListFile() const { return CvDefaultDoNotSendFile(); }
    void WriteList(const QByteArray& ABytes) const
    {
        QDir().mkpath(QFileInfo(ListFile()).absolutePath());
        QFile file(ListFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
    }
    QByteArray ListBytes() const
    {
        QFile file(ListFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Opens the dialog from the recipient list's pop-up menu.
    TDoNotSendDialog* OpenDialog(Tf_main& W)
    {
        Action("DoNotSendList1")->trigger();
        QCoreApplication::processEvents();
        return W.findChild<TDoNotSendDialog*>();
    }
};

const QStringList Five = {"ann@example.org", "bob@example.org", "Carol <carol@example.org>",
                          "dave@example.org", "erin@example.org"};

TEST_F(DoNotSendTest, ARunSkipsTheListedRecipientAndTheQuestionCountsIt)
{
    WriteList("# asked to leave\nCAROL@Example.ORG\n");
    Tf_main& W = Prepare(Five);
    Start(W);

    ASSERT_EQ(CallCount(), 4);
    for (const TDeliveryCall& call : Calls())
        EXPECT_FALSE(call.MailLines.join(u'\n').contains("carol")) << "carol gets nothing";
    const QStringList skipped = Log(W).filter(" skipped. ");
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_TRUE(LogLineIs(skipped[0], "Carol <carol@example.org> skipped. On the do-not-send "
                                      "list."));
    ASSERT_EQ(FUI.Choices().size(), 1);
    EXPECT_TRUE(FUI.Choices()[0].startsWith("4 recipients will get the message"))
        << FUI.Choices()[0].toStdString();
    EXPECT_TRUE(FUI.Choices()[0].contains(
        "\n1 recipient is on the do-not-send list and will be skipped.\n"))
        << FUI.Choices()[0].toStdString();
}

TEST_F(DoNotSendTest, TheDialogAddsRemovesImportsAndExports)
{
    Tf_main& W = Prepare({});
    TDoNotSendDialog* D = OpenDialog(W);
    ASSERT_NE(D, nullptr);
    D->EditAddress->setText("Ann@Example.org");
    D->ButtonAdd->click();
    D->EditAddress->setText("ann@example.org");
    D->ButtonAdd->click();
    D->EditAddress->setText("not an address");
    D->ButtonAdd->click();
    EXPECT_EQ(FUI.Messages(), QStringList({"ann@example.org is on the do-not-send list already.",
                                           "not an address is not an e-mail address."}));
    EXPECT_EQ(ListBytes(), "Ann@Example.org\n") << "saved at once";

    WriteFile("import.txt", "bob@example.org\r\nhello\r\nANN@example.org\r\ncarol@example.org\r\n");
    FUI.ClearAsked();
    FUI.FileAnswers = {TempPath("import.txt")};
    D->ButtonImport->click();
    EXPECT_EQ(FUI.Messages(),
              QStringList({"2 addresses were added. 1 line was no e-mail address; it was left "
                           "out."}));
    EXPECT_EQ(D->LabelCount->text(), "3 addresses");

    D->ListAddresses->item(1)->setSelected(true); // bob
    D->ButtonRemove->click();
    EXPECT_EQ(ListBytes(), "Ann@Example.org\ncarol@example.org\n");

    FUI.FileAnswers = {TempPath("export.txt")};
    D->ButtonExport->click();
    EXPECT_EQ(ReadFile("export.txt"), "Ann@Example.org\ncarol@example.org\n");
    EXPECT_EQ(FUI.Asked().back().What, "save");
    D->ButtonClose->click();
}

TEST_F(DoNotSendTest, TheLogAddsTheRecipientsOfTheSelectedLines)
{
    Tf_main& W = Prepare({"ann@example.org", "Bob <bob@example.org>", "carol@example.org"});
    Start(W);
    // Newest first: the closing lines, then carol, bob, ann.
    for (int i = 0; i < W.ListBox3->count(); ++i) {
        const QString text = W.ListBox3->item(i)->text();
        W.ListBox3->item(i)->setSelected(text.contains("Bob <") || text.contains("Finished"));
    }
    FUI.ClearAsked();
    Action("AddtoDoNotSendList1")->trigger();
    EXPECT_EQ(FUI.Messages(), QStringList({"1 address was added to the do-not-send list."}));
    EXPECT_EQ(ListBytes(), "bob@example.org\n");
}

// Rows: what lies under the list's name. The window starts at once and says why once it shows;
// Start then sends nothing, since who must get nothing is unknown.
TEST_F(DoNotSendTest, AListThatIsNoFileIsNotWaitedOnAndIsToldOnce)
{
    const struct {
        const char* What;
        std::function<bool(const QByteArray&)> Make;
    } rows[] = {
        {"a FIFO without a writer", [](const QByteArray& A) { return ::mkfifo(A, 0600) == 0; }},
        {"a folder", [](const QByteArray& A) { return QDir().mkdir(QString::fromUtf8(A)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        CloseWindow();
        QDir().mkpath(QFileInfo(ListFile()).absolutePath());
        QFile::remove(ListFile());
        QDir().rmdir(ListFile());
        ASSERT_TRUE(row.Make(QFile::encodeName(ListFile())));
        FUI.ClearAsked();
        Tf_main& W = Prepare(Five);
        W.show();
        QCoreApplication::processEvents();
        const QString why = QStringLiteral("The do-not-send list \"%1\" is not a regular file, so "
                                           "it was not read.")
                                .arg(ListFile());
        ASSERT_EQ(FUI.Messages(), QStringList({why}));
        W.Button1->click();
        RunUntilIdle(W);
        EXPECT_EQ(CallCount(), 0);
        EXPECT_EQ(FUI.Messages().value(1), why + " No mailing run starts until it can be read.");
        EXPECT_TRUE(FUI.Choices().isEmpty()) << "no question: nothing can start";
    }
}

} // namespace
