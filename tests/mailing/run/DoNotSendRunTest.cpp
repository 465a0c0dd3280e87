// The engine and the question before a run with a do-not-send list in the plan: its entries are
// skipped wherever the run begins (a resumed run starts after its first entries), ahead of the
// one-message-per-address rule, and the preview counts them apart from the recipients.

#include "EngineFixture.h"

#include "mailing/run/RunConfirmation.h"

#include "tests/support/CvQtPrinters.h"

namespace {

class DoNotSendRunTest : public TEngineTest {};

const QStringList List = {"zed@example.org",
                          "ann@example.org",
                          "Bob <BOB@Example.org>",
                          "bob@example.org",
                          "carol@example.org, dave@example.org",
                          "erin@example.org"};

TRunPlan ResumedPlan()
{
    TRunPlan plan;
    plan.First = 1; // zed was decided before the restart
    plan.Passes = int(List.size());
    plan.DoNotSend = {"bob@example.org", "dave@example.org", "zed@example.org"};
    return plan;
}

TEST_F(DoNotSendRunTest, ListedEntriesAreSkippedAndTheQuestionCountsThem)
{
    FDelaySeconds = 0;
    Start(List, ResumedPlan());
    ASSERT_TRUE(SpinUntil([&] {
        FClock.Advance(1000);
        return !FRun->Active();
    }));

    EXPECT_EQ(FDeliverer.Sent(), QStringList({"ann@example.org", "erin@example.org"}));
    // Rows: the entries after the first, in list order; each listed one is skipped for the list
    // (bob's second entry too, though "already sent" would not apply: nothing went to bob).
    EXPECT_EQ(FLog.filter(" skipped. "),
              QStringList({"Bob <BOB@Example.org> skipped. On the do-not-send list.",
                           "bob@example.org skipped. On the do-not-send list.",
                           "carol@example.org, dave@example.org skipped. On the do-not-send "
                           "list."}));

    const TRunPreview preview = CvPreviewRun(ResumedPlan(), TFixedRecipients(List));
    EXPECT_EQ(preview.Recipients, 2);
    EXPECT_EQ(preview.DoNotSend, 3) << "zed comes before the run's first position";
    EXPECT_EQ(preview.ListedTwice, 0);
    EXPECT_TRUE(CvRunConfirmationText(preview, TRouteSettings(), 3, "Go?")
                    .contains("\n3 recipients are on the do-not-send list and will be skipped.\n"));
}

} // namespace
