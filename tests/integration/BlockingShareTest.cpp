// An attachment on a file system that stops answering (blocking_fs.py over FUSE, standing in for a
// hard NFS mount whose server went away), with the real window offscreen, its delivery engine
// and aiosmtpd (or a mail program of the test's own). The delivery's answer bound is set to 1 s
// here (60 s in the program), so a delivery without an answer fails within moments.

#include "app/u_main.h"
#include "mapi/CvSendmailMapi.h"
#include "platform/CvBoundedFile.h"

#include "BlockingShare.h"
#include "CvMessageDescription.h"
#include "DeliveryTestServer.h"
#include "tests/app/WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleHints>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Two: a failure that would fail every message pauses the run only when another is left.
const QStringList Recipients = {QStringLiteral("first@example.org"),
                                QStringLiteral("second@example.org")};
constexpr auto TestBound = 1000ms;
// What a loaded machine may add to a wait that is bounded (the point is that it ends at all).
constexpr qint64 MarginMs = 5000;

QString NoAnswer(const QString& APath)
{
    return QStringLiteral("Attachment cannot be read: ") + APath +
           QStringLiteral(" (no answer from the file system)");
}

enum class TRoute { Smtp, MailProgram };

class BlockingShareTest : public TWindowTest {
protected:
    // The question before each run is answered Yes.
    BlockingShareTest() { FUI.DefaultChoice = 0; }
    ~BlockingShareTest() override
    {
        FMainWindow.reset();
        TCvBoundedFile::SetAnswerBound(60000ms);
    }

    void SetUp() override
    {
        if (!FShare.Mounted()) {
            if (!FShare.SkipReason().isEmpty())
                GTEST_SKIP() << FShare.SkipReason().toStdString();
            FAIL() << "the blocking file system did not mount";
        }
        FServer = std::make_unique<TDeliveryTestServer>(TDeliveryServerKind::Plain);
        ASSERT_NE(FServer->Port(), 0);
        // A mail program that keeps a message it has read to the end, as sendmail would pass it
        // on.
        WriteFile(QStringLiteral("sendmail"), "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
                                              "cat > part.eml && mv part.eml handed-over.eml\n");
        QFile(TempPath(QStringLiteral("sendmail")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        FMapi =
            std::make_unique<TCvSendmailMapi>(QStringList{TempPath(QStringLiteral("sendmail"))});
    }

    // The window with the eMail tab, the recipients and a delay of 1 s, on ARoute (a window
    // made before is closed first; ASubject tells its runs apart).
    Tf_main& OpenWindow(const QStringList& AAttachments, TRoute ARoute = TRoute::Smtp,
                        const QString& ASubject = QStringLiteral("The report"))
    {
        FMainWindow.reset();
        FMainWindow = std::make_unique<Tf_main>(FUI, *FMapi);
        Tf_main& W = *FMainWindow;
        W.Edit1->setText(QStringLiteral("sender@example.org"));
        W.Edit2->setText(ASubject);
        W.Memo1->setPlainText(QStringLiteral("Attached."));
        W.AttachmentList().Assign(AAttachments);
        W.RecipientList().Assign(Recipients);
        W.findChild<QAction*>(QStringLiteral("N1s1"))->trigger();
        if (ARoute == TRoute::MailProgram) {
            W.RadioButton1->setChecked(true);
            return W;
        }
        W.RadioButton2->setChecked(true);
        W.Edit4->setText(QStringLiteral("localhost"));
        W.Edit5->setText(QString::number(FServer->Port()));
        W.CheckBox1->setChecked(false);
        W.Edit6->clear();
        return W;
    }

    void Start(Tf_main& W)
    {
        FUI.Guarded([&W] { W.Button1Click(); });
    }
    // Handles events until ACondition holds or AMs have passed; whether it holds.
    bool PumpUntil(const std::function<bool()>& ACondition, qint64 AMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!ACondition() && clock.elapsed() < AMs)
            FUI.WaitForEvents(50);
        return ACondition();
    }
    // The log from the bottom (oldest first), without the time stamps.
    static QStringList OldestFirst(Tf_main& W)
    {
        QStringList lines;
        for (int i = 0; i < W.ListBox3->count(); ++i)
            lines.prepend(W.ListBox3->item(i)->text().section(QStringLiteral("> "), 1));
        return lines;
    }
    // What the window said, for a failure's message.
    std::string Said(Tf_main& W) const
    {
        return ("log: " + OldestFirst(W).join(u'|') + "; boxes: " + FUI.Messages().join(u'|') +
                "; asked: " + FUI.Choices().join(u'|'))
            .toStdString();
    }
    static QString ToolTipOf(Tf_main& W, int ARow)
    {
        return W.ListBox1->model()->index(ARow, 0).data(Qt::ToolTipRole).toString();
    }

    // The failed run aborted, the file moved to an ordinary folder: the next run delivers it.
    void ExpectTheNextRunDelivers(Tf_main& W)
    {
        if (W.Sending()) {
            W.Button1->click(); // Abort
            ASSERT_TRUE(PumpUntil([&W] { return !W.Sending(); }, 10000));
        }
        // A Start within a double click of Abort is taken for the second click of it.
        QElapsedTimer sinceAbort;
        sinceAbort.start();
        PumpUntil([&] {
            return sinceAbort.elapsed() > QGuiApplication::styleHints()->mouseDoubleClickInterval();
        });
        const QByteArray content("%PDF-1.4 the report\n");
        WriteFile(QStringLiteral("report.pdf"), content);
        W.AttachmentList().Assign({TempPath(QStringLiteral("report.pdf"))});
        Start(W);
        ASSERT_TRUE(PumpUntil([&W] { return !W.Sending(); })) << Said(W);
        EXPECT_EQ(OldestFirst(W).mid(0, 2),
                  QStringList({Recipients[0] + " ok.", Recipients[1] + " ok."}))
            << Said(W);
        ASSERT_EQ(FServer->StoredCount(), 2);
        const QJsonObject message = CvDescribeMessage(FServer->StoredPath(1));
        EXPECT_EQ(message["attachments"][0]["filename"].toString(), "report.pdf");
        EXPECT_EQ(CvDescribedAttachment(message, 0), content);
    }

    TBlockingShare FShare;
    std::unique_ptr<TDeliveryTestServer> FServer;
    std::unique_ptr<TCvSendmailMapi> FMapi;
    std::unique_ptr<Tf_main> FMainWindow;
};

// Each route, whether the file's reads or the look at it (stat) get no answer: the delivery
// fails within the bound with the file named, and the run pauses, since every message would
// wait as long.
TEST_F(BlockingShareTest, EveryRouteFailsWithinTheBoundWhenTheShareDoesNotAnswer)
{
    TCvBoundedFile::SetAnswerBound(TestBound);
    struct TRow {
        const char* What;
        TRoute Route;
        bool LooksStall; // else the reads do
    };
    const TRow rows[] = {
        {"SMTP, reads stall", TRoute::Smtp, false},
        {"SMTP, the look stalls", TRoute::Smtp, true},
        {"mail program, reads stall", TRoute::MailProgram, false},
        {"mail program, the look stalls", TRoute::MailProgram, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.What);
        const QString path = row.LooksStall ? FShare.Looks() : FShare.Reads();
        Tf_main& W = OpenWindow({path}, row.Route, QString::fromLatin1(row.What));
        QElapsedTimer clock;
        clock.start();
        Start(W);
        ASSERT_TRUE(PumpUntil([&W] { return W.Run().PausedOnFailure(); })) << Said(W);
        EXPECT_LT(clock.elapsed(), TestBound.count() + MarginMs);
        EXPECT_TRUE(FShare.Blocked(row.LooksStall ? "look" : "read", path));
        const QStringList lines = OldestFirst(W);
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], Recipients[0] + " failed. " + NoAnswer(path));
        EXPECT_EQ(lines[1], "Paused: " + NoAnswer(path));
        W.Button1->click(); // Abort
        ASSERT_TRUE(PumpUntil([&W] { return !W.Sending(); }, 10000));
    }
    EXPECT_EQ(FServer->StoredCount(), 0);
    EXPECT_FALSE(QFile::exists(TempPath(QStringLiteral("handed-over.eml"))))
        << "the mail program never took a message in part";
}

// The helper stuck in the kernel holds nothing the next run needs.
TEST_F(BlockingShareTest, AfterTheBoundTheNextRunDelivers)
{
    TCvBoundedFile::SetAnswerBound(TestBound);
    Tf_main& W = OpenWindow({FShare.Reads()});
    Start(W);
    ASSERT_TRUE(PumpUntil([&W] { return W.Run().PausedOnFailure(); })) << Said(W);
    ExpectTheNextRunDelivers(W);
}

// With the program's own bound (60 s): Abort during the stalled read ends the run at once, and
// the next Start delivers (before, it queued behind the stuck delivery for ever).
TEST_F(BlockingShareTest, AbortDuringAStalledReadEndsTheRunAndTheNextRunDelivers)
{
    Tf_main& W = OpenWindow({FShare.Reads()});
    Start(W);
    ASSERT_TRUE(PumpUntil([&] { return FShare.Blocked("read", FShare.Reads()); }));
    QElapsedTimer clock;
    clock.start();
    W.Button1->click(); // Abort
    ASSERT_TRUE(PumpUntil([&W] { return !W.Sending(); }, 10000));
    EXPECT_LT(clock.elapsed(), 3000) << "within moments of Abort";
    EXPECT_TRUE(OldestFirst(W).value(0).endsWith(" aborted.")) << Said(W);
    ExpectTheNextRunDelivers(W);
}

// A recipient's own file (a path filled from its fields) is looked at within the bound too: on a
// share that does not answer its delivery fails with the file named and the run pauses, as for
// a file every message attaches.
TEST_F(BlockingShareTest, ARecipientsOwnFileOnAShareThatDoesNotAnswerFailsWithinTheBound)
{
    TCvBoundedFile::SetAnswerBound(TestBound);
    Tf_main& W = OpenWindow({QStringLiteral("{{File}}")});
    const QString path = FShare.Looks();
    W.RecipientList().AssignTable({QStringLiteral("File")}, Recipients, {{path}, {path}});
    QElapsedTimer clock;
    clock.start();
    Start(W);
    ASSERT_TRUE(PumpUntil([&W] { return W.Run().PausedOnFailure(); })) << Said(W);
    EXPECT_LT(clock.elapsed(), TestBound.count() + MarginMs);
    EXPECT_TRUE(FShare.Blocked("look", path));
    EXPECT_EQ(OldestFirst(W).value(0), Recipients[0] + " failed. " + NoAnswer(path));
    W.Button1->click(); // Abort
    ASSERT_TRUE(PumpUntil([&W] { return !W.Sending(); }, 10000));
    EXPECT_EQ(FServer->StoredCount(), 0);
}

// The window glances at its attachments (greying, the question before a run) and never waits
// for a share that does not answer: such a file is marked as not answering, each later glance
// answers at once, and once the share answers again the file is seen and Continue delivers it.
TEST_F(BlockingShareTest, TheWindowNeverWaitsForAShareThatDoesNotAnswer)
{
    TCvBoundedFile::SetAnswerBound(TestBound);
    Tf_main& W = OpenWindow({});
    const QString path = FShare.Looks();
    QElapsedTimer clock;
    clock.start();
    W.AttachmentList().Assign({path});
    EXPECT_LT(clock.elapsed(), MarginMs) << "a glance, not the share's silence";
    EXPECT_TRUE(FShare.Blocked("look", path));
    EXPECT_EQ(ToolTipOf(W, 0), "Its file system does not answer: the file cannot be read now.");
    clock.restart();
    for (int i = 0; i < 20; ++i)
        W.AttachmentList().Assign({path});
    EXPECT_LT(clock.elapsed(), MarginMs) << "the look under way is not asked again";

    Start(W);
    ASSERT_EQ(FUI.Choices().size(), 1);
    EXPECT_TRUE(FUI.Choices()[0].contains("Warning: the file system of the attachment " + path +
                                          " does not answer; the run pauses if it still does "
                                          "not."))
        << FUI.Choices()[0].toStdString();
    ASSERT_TRUE(PumpUntil([&W] { return W.Run().PausedOnFailure(); })) << Said(W);
    EXPECT_EQ(OldestFirst(W).value(0), Recipients[0] + " failed. " + NoAnswer(path));

    FShare.Release();
    EXPECT_TRUE(PumpUntil([&] {
        W.AttachmentList().Assign({path});
        return ToolTipOf(W, 0).isEmpty();
    })) << "seen again once the share answers";
    W.Button7->click(); // Continue
    ASSERT_TRUE(PumpUntil([&W] { return !W.Sending(); })) << Said(W);
    EXPECT_EQ(OldestFirst(W).mid(2, 2),
              QStringList({Recipients[0] + " ok.", Recipients[1] + " ok."}))
        << Said(W);
    ASSERT_EQ(FServer->StoredCount(), 2);
    EXPECT_EQ(CvDescribedAttachment(CvDescribeMessage(FServer->StoredPath(1)), 0), "xxxxx");
}

} // namespace
