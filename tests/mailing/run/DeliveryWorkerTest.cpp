// The worker thread when a delivery never comes back (a thread stuck in the kernel): the next
// delivery gets a thread of its own, and destroying the worker does not wait for the stuck one.

#include "EventLoop.h"

#include "mailing/run/DeliveryWorker.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// A deliverer whose first delivery ignores cancellation until released, as one blocked in the
// kernel does; it lives on (static) so that a thread left behind never outlives it.
struct TStuckOnce {
    std::atomic<bool> Released{false};
    std::atomic<int> Calls{0};
    TFunctionDeliverer Deliverer{[this](const TDeliveryRequest&) {
        if (Calls++ == 0)
            while (!Released)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return TDeliveryOutcome::Delivered();
    }};
};

TStuckOnce& NewStuckOnce()
{
    static std::vector<std::unique_ptr<TStuckOnce>> kept;
    kept.push_back(std::make_unique<TStuckOnce>());
    return *kept.back();
}

} // namespace

TEST(DeliveryWorkerTest, AStuckDeliveryIsLeftBehindAndTheNextRunsOnANewThread)
{
    CvTestApplication();
    TStuckOnce& stuck = NewStuckOnce();
    TDeliveryWorker worker(stuck.Deliverer);
    std::vector<std::pair<quint64, TOutcomeKind>> reports;
    QObject::connect(&worker, &TDeliveryWorker::Finished,
                     [&](quint64 ASerial, const TDeliveryOutcome& AOutcome) {
                         reports.emplace_back(ASerial, AOutcome.Kind);
                     });
    const quint64 first = worker.Start({});
    ASSERT_TRUE(SpinUntil([&] { return stuck.Calls == 1; }));
    worker.Cancel();
    EXPECT_FALSE(worker.WaitIdle(50));

    // The deliverer is still held by the stuck thread: the next delivery waits for it on a new
    // thread, and an abort reaches it there.
    const quint64 second = worker.Start({});
    EXPECT_EQ(worker.ThreadsLeftBehind(), 1);
    worker.Cancel();
    ASSERT_TRUE(SpinUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports[0], std::make_pair(second, TOutcomeKind::Aborted));

    // Once the stuck thread comes back, its report still arrives and the next delivery goes out.
    stuck.Released = true;
    ASSERT_TRUE(SpinUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports[1], std::make_pair(first, TOutcomeKind::Delivered));
    EXPECT_TRUE(SpinUntil([] { return TDeliveryWorker::StuckThreads() == 0; }));
    const quint64 third = worker.Start({});
    ASSERT_TRUE(SpinUntil([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports[2], std::make_pair(third, TOutcomeKind::Delivered));
    EXPECT_EQ(stuck.Calls, 2); // the aborted one never reached the deliverer
}

TEST(DeliveryWorkerTest, DestroyingTheWorkerDoesNotWaitForAStuckDelivery)
{
    CvTestApplication();
    TStuckOnce& stuck = NewStuckOnce();
    QElapsedTimer elapsed;
    {
        TDeliveryWorker worker(stuck.Deliverer);
        worker.Start({});
        ASSERT_TRUE(SpinUntil([&] { return stuck.Calls == 1; }));
        elapsed.start();
    }
    // The bound is the worker's own (DestroyWaitMs); the margin only tells it from a hang.
    EXPECT_LT(elapsed.elapsed(), TDeliveryWorker::DestroyWaitMs + 3000);
    // The program's end looks at this to end without destructors.
    EXPECT_EQ(TDeliveryWorker::StuckThreads(), 1);
    // The thread left behind comes back later to a worker that is gone: nothing to report to.
    stuck.Released = true;
    EXPECT_TRUE(SpinUntil([] { return TDeliveryWorker::StuckThreads() == 0; }));
}
