#include "mailing/run/DeliveryWorker.h"

#include "platform/CvCancellation.h"

#include <openssl/crypto.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// How often a delivery waiting for the deliverer looks at its cancellation.
constexpr auto DelivererWaitStep = std::chrono::milliseconds(50);
std::atomic<int> StuckLanes{0};

} // namespace

// Shared by the worker and every thread it made: a thread left behind finds here whether its
// report still has a receiver, and takes its turn at the deliverer.
struct TDeliveryWorker::TShared {
    explicit TShared(TDeliverer& ADeliverer) : Deliverer(ADeliverer) {}

    TDeliverer& Deliverer;
    std::mutex Mutex;
    std::condition_variable Changed;
    TDeliveryWorker* Receiver = nullptr; // cleared (under Mutex) before the worker goes
    bool DelivererInUse = false;

    // Posts AReport to the receiver's thread while the receiver lives.
    void Report(std::function<void(TDeliveryWorker&)> AReport)
    {
        const std::lock_guard<std::mutex> lock(Mutex);
        if (!Receiver)
            return;
        TDeliveryWorker* receiver = Receiver;
        QMetaObject::invokeMethod(
            receiver, [receiver, AReport = std::move(AReport)] { AReport(*receiver); },
            Qt::QueuedConnection);
    }
};

// One thread and the tasks handed to it, in order.
struct TDeliveryWorker::TLane {
    std::deque<std::function<void()>> Tasks; // under TShared::Mutex, as all below
    bool Quit = false;
    bool Ended = false;
    bool LeftBehind = false;
    int Busy = 0;                             // deliveries handed to this lane and not yet reported
    std::shared_ptr<TCvCancellation> Running; // of the delivery under way

    static void Serve(const std::shared_ptr<TShared>& AShared, const std::shared_ptr<TLane>& ALane)
    {
        std::unique_lock<std::mutex> lock(AShared->Mutex);
        for (;;) {
            AShared->Changed.wait(lock, [&] { return ALane->Quit || !ALane->Tasks.empty(); });
            if (ALane->Quit)
                break;
            std::function<void()> task = std::move(ALane->Tasks.front());
            ALane->Tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
        ALane->Tasks.clear();
        lock.unlock();
        // OpenSSL keeps per-thread state (random generators, error queues) that it frees only
        // when told, here in the thread that used it.
        OPENSSL_thread_stop();
        lock.lock();
        ALane->Ended = true;
        if (ALane->LeftBehind)
            --StuckLanes;
        AShared->Changed.notify_all();
    }
};

namespace {

// The deliverer for one thread at a time; a delivery waits for a thread left behind to give it
// back, and gives up when cancelled.
class TDelivererTurn {
public:
    TDelivererTurn(bool& AInUse, std::mutex& AMutex, std::condition_variable& AChanged,
                   const TCvCancellation* ACancellation)
        : FInUse(AInUse), FMutex(AMutex), FChanged(AChanged)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        while (FInUse) {
            if (ACancellation)
                ACancellation->Check();
            FChanged.wait_for(lock, DelivererWaitStep);
        }
        FInUse = true;
    }
    // Takes the deliverer only when it is free at once.
    static bool TryTake(bool& AInUse, std::mutex& AMutex)
    {
        const std::lock_guard<std::mutex> lock(AMutex);
        if (AInUse)
            return false;
        AInUse = true;
        return true;
    }
    static void Give(bool& AInUse, std::mutex& AMutex, std::condition_variable& AChanged)
    {
        const std::lock_guard<std::mutex> lock(AMutex);
        AInUse = false;
        AChanged.notify_all();
    }
    ~TDelivererTurn() { Give(FInUse, FMutex, FChanged); }
    TDelivererTurn(const TDelivererTurn&) = delete;
    TDelivererTurn& operator=(const TDelivererTurn&) = delete;

private:
    bool& FInUse;
    std::mutex& FMutex;
    std::condition_variable& FChanged;
};

} // namespace

TDeliveryWorker::TDeliveryWorker(TDeliverer& ADeliverer, QObject* AParent)
    : QObject(AParent), FShared(std::make_shared<TShared>(ADeliverer))
{
    FShared->Receiver = this;
    NewLane();
}

TDeliveryWorker::~TDeliveryWorker()
{
    Cancel();
    std::unique_lock<std::mutex> lock(FShared->Mutex);
    FShared->Receiver = nullptr;
    FLane->Quit = true;
    FShared->Changed.notify_all();
    const std::shared_ptr<TLane> lane = FLane;
    if (!FShared->Changed.wait_for(lock, std::chrono::milliseconds(DestroyWaitMs),
                                   [&lane] { return lane->Ended; })) {
        lane->LeftBehind = true;
        ++StuckLanes;
    }
}

int TDeliveryWorker::StuckThreads() noexcept
{
    return StuckLanes.load();
}

void TDeliveryWorker::NewLane()
{
    auto lane = std::make_shared<TLane>();
    try {
        std::thread([shared = FShared, lane] { TLane::Serve(shared, lane); }).detach();
    } catch (const std::system_error& E) {
        throw ECvException(QStringLiteral("No thread for the delivery: ") +
                           QString::fromLocal8Bit(E.what()));
    }
    FLane = std::move(lane);
}

void TDeliveryWorker::Post(std::function<void()> ATask)
{
    const std::lock_guard<std::mutex> lock(FShared->Mutex);
    FLane->Tasks.push_back(std::move(ATask));
    FShared->Changed.notify_all();
}

quint64 TDeliveryWorker::Start(TDeliveryRequest ARequest)
{
    auto cancellation = std::make_shared<TCvCancellation>();
    {
        std::unique_lock<std::mutex> lock(FShared->Mutex);
        // A cancelled delivery that has not come back by now is stuck: its thread is left to
        // it, and finishes (or not) on its own.
        if (FLane->Running && FLane->Running->Cancelled()) {
            FLane->Quit = true;
            FLane->LeftBehind = true;
            ++StuckLanes;
            FShared->Changed.notify_all();
            lock.unlock();
            NewLane();
            ++FLeftBehind;
            lock.lock();
        }
        FCurrent = cancellation;
        ++FLane->Busy;
    }
    const quint64 serial = ++FLastSerial;
    Post([shared = FShared, lane = FLane, serial, request = std::move(ARequest), cancellation] {
        {
            const std::lock_guard<std::mutex> lock(shared->Mutex);
            lane->Running = cancellation;
        }
        TDeliveryOutcome outcome;
        QString error;
        bool raised = false;
        try {
            const TCvCancellationScope scope(*cancellation);
            cancellation->Check();
            const TDelivererTurn turn(shared->DelivererInUse, shared->Mutex, shared->Changed,
                                      cancellation.get());
            cancellation->Check();
            outcome = shared->Deliverer.Deliver(request);
        } catch (const ECvCancelled&) {
            outcome = TDeliveryOutcome::Aborted();
        } catch (const std::exception& E) {
            raised = true;
            error = CvErrorText(E);
        } catch (...) {
            raised = true;
            error = QStringLiteral("Unknown error.");
        }
        if (raised)
            shared->Report(
                [serial, error](TDeliveryWorker& AWorker) { emit AWorker.Raised(serial, error); });
        else
            shared->Report([serial, outcome](TDeliveryWorker& AWorker) {
                emit AWorker.Finished(serial, outcome);
            });
        const std::lock_guard<std::mutex> lock(shared->Mutex);
        lane->Running.reset();
        --lane->Busy;
        shared->Changed.notify_all();
    });
    return serial;
}

bool TDeliveryWorker::WaitIdle(int AMilliseconds)
{
    std::unique_lock<std::mutex> lock(FShared->Mutex);
    const std::shared_ptr<TLane> lane = FLane;
    return FShared->Changed.wait_for(lock, std::chrono::milliseconds(AMilliseconds),
                                     [&lane] { return lane->Busy == 0; });
}

void TDeliveryWorker::EndConnection()
{
    Post([shared = FShared] {
        // A thread left behind still holds the connection; there is nothing to end from here.
        if (!TDelivererTurn::TryTake(shared->DelivererInUse, shared->Mutex))
            return;
        shared->Deliverer.EndConnection();
        TDelivererTurn::Give(shared->DelivererInUse, shared->Mutex, shared->Changed);
    });
}

void TDeliveryWorker::Cancel() noexcept
{
    const std::lock_guard<std::mutex> lock(FShared->Mutex);
    if (FCurrent)
        FCurrent->Cancel();
}
