// The MAPI route over the system's provider with stand-in mail programs (shell scripts in a
// temporary folder): what the program says becomes the outcome, and through the run engine the
// log line and the pause.

#include "mailing/delivery/Deliverer.h"
#include "mailing/delivery/MapiDelivery.h"
#include "mailing/run/MailingRun.h"
#include "mailing/run/RecipientSource.h"
#include "mailing/run/RunHistory.h"
#include "mapi/CvSendmailMapi.h"

#include "tests/support/CvQtPrinters.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QCoreApplication& Application()
{
    static int argc = 1;
    static char name[] = "test_mailing";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const application = new QCoreApplication(argc, argv);
    return *application;
}

TMailJob Mail(const QString& ATo = QStringLiteral("bob@example.org"))
{
    TMailJob mail;
    mail.SetValue("sender", "alice@example.org");
    mail.SetValue("subject", "Hello");
    mail.SetValue("to", ATo);
    return mail;
}

class MailProgramDeliveryTest : public ::testing::Test {
protected:
    MailProgramDeliveryTest() { Application(); }

    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    // A mail program that counts its runs, then runs ABody.
    QString Program(const QByteArray& ABody) const
    {
        const QString path = Path(QStringLiteral("sendmail"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho run >> '" + QFile::encodeName(Path("runs")) + "'\n" + ABody +
                   "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        return path;
    }

    int Runs() const
    {
        QFile file(Path(QStringLiteral("runs")));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    QTemporaryDir FDir;
};

TEST_F(MailProgramDeliveryTest, TheOutcomeCarriesWhatTheProgramSaid)
{
    const QByteArray refused = "cat > /dev/null; echo 'connection refused' >&2; exit 75";
    const struct {
        const char* What;
        QByteArray Script; // empty: no mail program at all
        int TimeLimitMs;
        TOutcomeKind Kind;
        bool Fatal;
        QString Reason;
    } cases[] = {
        {"accepted", "cat > /dev/null", 60000, TOutcomeKind::Delivered, false, ""},
        {"EX_TEMPFAIL: every message would fail", refused, 60000, TOutcomeKind::Failed, true,
         "mail program exit status 75: connection refused"},
        {"EX_NOUSER: this recipient's own failure",
         "cat > /dev/null; echo 'bob: no such user' >&2; exit 67", 60000, TOutcomeKind::Failed,
         false, "mail program exit status 67: bob: no such user"},
        {"stopped after reading it all: it may have passed it on", "cat > /dev/null; exec sleep 60",
         1500, TOutcomeKind::Unknown, false,
         "mail program stopped at its time limit of 1.5 s, after it had read the whole message"},
        {"stopped before reading it: not sent", "exec sleep 60", 1500, TOutcomeKind::Failed, false,
         "mail program stopped at its time limit of 1.5 s, before it had read the whole message"},
        {"no mail program", "", 60000, TOutcomeKind::Failed, true,
         "No mail program was found (" + Path("no/sendmail") + ")."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TCvSendmailMapi mapi({c.Script.isEmpty() ? Path("no/sendmail") : Program(c.Script)},
                             c.TimeLimitMs);
        const TDeliveryOutcome outcome = DeliverViaMapi(mapi, 0, Mail(), {"Hi Bob"});
        EXPECT_EQ(outcome.Kind, c.Kind);
        EXPECT_EQ(outcome.Fatal, c.Fatal);
        EXPECT_EQ(outcome.Reason, c.Reason);
    }
}

// Runs the engine over ARecipients on the mail program route with no delay; a fatal pause is
// answered with Abort. The log, oldest first, without time stamps.
QStringList RunOverMailProgram(TCvSendmailMapi& AMapi, const QStringList& ARecipients,
                               std::shared_ptr<TRunJournal> AJournal, bool& VPaused)
{
    TRouteDeliverer deliverer(AMapi);
    const TFixedRecipients recipients(ARecipients);
    TRouteSettings route;
    route.UseMapi = true;
    TMailingRun run(deliverer, recipients, {[] { return 0; }, [route] { return route; }});
    QStringList log;
    QObject::connect(&run, &TMailingRun::LogLine, [&log](const QString& AText) {
        log << (AText.contains("> ") ? AText.section("> ", 1) : AText);
    });
    QObject::connect(&run, &TMailingRun::StateChanged, [&](TMailingRun::TState) {
        if (run.PausedOnFailure()) {
            VPaused = true;
            run.Abort();
        }
    });
    QObject::connect(&run, &TMailingRun::Ended, &QCoreApplication::quit);
    TRunPlan plan;
    plan.Mail = Mail(QString());
    plan.Body = {"Hi"};
    plan.Passes = int(ARecipients.size());
    plan.Journal = std::move(AJournal);
    run.Start(std::move(plan));
    if (run.Active())
        QCoreApplication::exec();
    return log;
}

// A mail program that exits 75 with "connection refused" on standard error: the log line carries
// both and the run pauses before the next recipient, who is not tried.
TEST_F(MailProgramDeliveryTest, ARefusingMailProgramPausesTheRunWithItsWords)
{
    TCvSendmailMapi mapi({Program("cat > /dev/null; echo 'connection refused' >&2; exit 75")});
    bool paused = false;
    const QStringList log =
        RunOverMailProgram(mapi, {"bob@example.org", "carol@example.org"}, nullptr, paused);
    EXPECT_TRUE(paused);
    ASSERT_GE(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], "bob@example.org failed. mail program exit status 75: connection refused");
    EXPECT_EQ(log[1], "Paused: mail program exit status 75: connection refused");
    EXPECT_EQ(Runs(), 1) << "carol was not tried";
}

// Stopped at the time limit after it had read the whole message: journaled as unknown, so that
// retrying the failed recipients does not send it again.
TEST_F(MailProgramDeliveryTest, AProgramStoppedAfterReadingItAllIsJournaledUnknown)
{
    QTemporaryDir runs;
    const QStringList recipients = {"bob@example.org"};
    auto journal = TRunJournal::Create(runs.path(), {Mail(QString()), {"Hi"}, {}, recipients},
                                       QDateTime::currentDateTime());
    const QString folder = journal->Folder();
    TCvSendmailMapi mapi({Program("cat > /dev/null; exec sleep 60")}, 1500);
    bool paused = false;
    const QStringList log = RunOverMailProgram(mapi, recipients, std::move(journal), paused);
    EXPECT_FALSE(paused);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log[0], "bob@example.org may have been delivered. mail program stopped at its time "
                      "limit of 1.5 s, after it had read the whole message");
    const TRunHistory history = CvReadRunHistory(folder);
    EXPECT_EQ(history.Positions(TOutcomeKind::Unknown), QList<int>{0});
    EXPECT_TRUE(history.Positions(TOutcomeKind::Failed).isEmpty());
}

} // namespace
