// The MAPI route over the system's provider with stand-in mail programs (shell scripts in a
// temporary folder): what the program says becomes the outcome, and through the run engine the
// log line and the pause.

#include "mailing/delivery/Deliverer.h"
#include "mailing/delivery/MapiDelivery.h"
#include "mailing/job/MessageFile.h"
#include "mailing/run/MailingRun.h"
#include "mailing/run/RecipientSource.h"
#include "mailing/run/RunHistory.h"
#include "mapi/CvSendmailMapi.h"

#include "tests/support/CvQtPrinters.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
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

// The message with its Date, Message-ID and MIME boundaries (made anew for each message) put
// into fixed words, so that two writes of one job compare equal.
QByteArray WithoutFreshValues(QByteArray AMessage)
{
    AMessage.replace("\r\n", "\n");
    QList<QByteArray> lines = AMessage.split('\n');
    lines.removeIf([](const QByteArray& ALine) {
        return ALine.startsWith("Date: ") || ALine.startsWith("Message-ID: ");
    });
    QByteArray text = lines.join('\n');
    const QRegularExpression boundary(QStringLiteral("boundary=\"([^\"]+)\""));
    int n = 0;
    for (const auto& found : boundary.globalMatch(QString::fromLatin1(text)))
        text.replace(found.captured(1).toLatin1(), "BOUNDARY" + QByteArray::number(++n));
    return text;
}

// A Markdown or HTML body through the mail program route is the message the SMTP route sends
// (CvMessageBytes), multipart/alternative; a plain-text body too, in its old form; a missing
// attachment fails before the program runs, as Simple MAPI's records always checked.
TEST_F(MailProgramDeliveryTest, AMarkupBodyArrivesAsTheSmtpRouteSendsIt)
{
    QFile data(Path("data.bin"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(QByteArray("\x00\x01\xfe\xff", 4));
    data.close();
    const QByteArray alternative = "Content-Type: multipart/alternative;";
    const QByteArray mixed = "Content-Type: multipart/mixed;";
    // Top-level types: message/CvAlternativeBody.h for markup, a lone text/plain for plain text.
    const struct {
        const char* What;
        const char* Format;
        QStringList Body;
        QString Attachment;
        QByteArray TopType; // empty: the program is not run
    } cases[] = {
        {"Markdown", "markdown", {"# News", "", "- one", "- two"}, "", alternative},
        {"HTML with an attachment", "html", {"<p>Caf&eacute;</p>"}, Path("data.bin"), mixed},
        {"non-ASCII Markdown", "markdown", {QString::fromUtf8("Grüße")}, "", alternative},
        {"plain text", "", {QString::fromUtf8("Grüße")}, "", "Content-Type: text/plain;"},
        {"plain text with an attachment", "", {"Hi"}, Path("data.bin"), mixed},
        {"Markdown, attachment missing", "markdown", {"Hi"}, Path("gone.bin"), ""},
    };
    const QString stored = Path("message.eml");
    TCvSendmailMapi mapi({Program("cat > '" + QFile::encodeName(stored) + "'")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(stored);
        TMailJob mail = Mail("Bob <bob@example.org>");
        if (*c.Format)
            mail.SetValue("format", c.Format);
        if (!c.Attachment.isEmpty())
            mail.SetValue("attachment0", c.Attachment);
        const TDeliveryOutcome outcome = DeliverViaMapi(mapi, 0, mail, c.Body);
        if (c.TopType.isEmpty()) {
            EXPECT_EQ(outcome.Kind, TOutcomeKind::Failed);
            EXPECT_FALSE(QFile::exists(stored)) << "the program was run";
            continue;
        }
        ASSERT_EQ(outcome.Kind, TOutcomeKind::Delivered) << outcome.Reason.toStdString();
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray sent = WithoutFreshValues(file.readAll());
        EXPECT_TRUE(sent.contains("\n" + c.TopType) || sent.startsWith(c.TopType))
            << sent.toStdString();
        EXPECT_EQ(sent, WithoutFreshValues(CvMessageBytes(mail, c.Body)));
    }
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
