// The run engine without a window: what a resumed run leaves out, and the journal it keeps.

#include "EventLoop.h"

#include "mailing/run/MailingRun.h"
#include "mailing/run/RecipientSource.h"
#include "mailing/run/RunHistory.h"

#include "tests/support/CvQtPrinters.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace {

class MailingRunEngineTest : public ::testing::Test {
protected:
    MailingRunEngineTest()
        : FDeliverer([this](const TDeliveryRequest& ARequest) {
              const std::lock_guard<std::mutex> lock(FMutex);
              FSent << ARequest.Mail.Value("to");
              return TDeliveryOutcome::Delivered();
          })
    {
        CvTestApplication();
    }

    // Runs APlan over ARecipients with no delay; the log, oldest first.
    QStringList Run(const QStringList& ARecipients, TRunPlan APlan)
    {
        const TFixedRecipients recipients(ARecipients);
        TMailingRun run(FDeliverer, recipients,
                        {[] { return 0; }, [] { return TRouteSettings(); }});
        QStringList log;
        QObject::connect(&run, &TMailingRun::LogLine,
                         [&log](const QString& AText) { log << AText.section("> ", 1); });
        QObject::connect(&run, &TMailingRun::Ended, &QCoreApplication::quit);
        run.Start(std::move(APlan));
        if (run.Active())
            QCoreApplication::exec();
        return log;
    }

    std::mutex FMutex;
    QStringList FSent;
    TFunctionDeliverer FDeliverer;
};

TEST_F(MailingRunEngineTest, AResumedRunLeavesOutEveryRecipientWhoseOutcomeIsKnown)
{
    TRunPlan plan;
    plan.First = 0;
    plan.Passes = 4;
    plan.Decided = {1, 3};
    plan.DeliveredBefore = 2;
    const QStringList log = Run({"a@x", "b@x", "c@x", "d@x"}, std::move(plan));
    EXPECT_EQ(FSent, QStringList({"a@x", "c@x"}));
    EXPECT_EQ(log.last(), "4 / 4 was sent.");
}

TEST_F(MailingRunEngineTest, TheJournalRecordsEachDeliveryBeforeAndAfterIt)
{
    QTemporaryDir runs;
    TRunPlan plan;
    plan.Passes = 2;
    plan.Journal = TRunJournal::Create(runs.path(), {TMailJob(), {}, {}, {"a@x", "b@x"}},
                                       QDateTime::currentDateTime());
    const QString folder = plan.Journal->Folder();
    Run({"a@x", "b@x"}, std::move(plan));

    QFile file(QDir(folder).filePath(TRunJournal::FileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList outcomes;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            outcomes << QString::fromUtf8(line.trimmed()).section(u',', 1);
    EXPECT_EQ(outcomes,
              QStringList({"index,recipient,outcome,reason", "0,a@x,started,", "0,a@x,delivered,",
                           "1,b@x,started,", "1,b@x,delivered,", ",,ended,completed"}));
    EXPECT_TRUE(CvReadRunHistory(folder).Ended);
}

} // namespace
