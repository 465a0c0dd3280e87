#include "mailing/run/DeliveryWorker.h"

#include "platform/CvCancellation.h"

#include <openssl/crypto.h>

TDeliveryWorker::TDeliveryWorker(TDeliverer& ADeliverer, QObject* AParent)
    : QObject(AParent), FDeliverer(ADeliverer), FThreadContext(new QObject)
{
    FThread.setObjectName(QStringLiteral("delivery"));
    FThreadContext->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FThreadContext, &QObject::deleteLater);
    // OpenSSL keeps per-thread state (random generators, error queues) that it frees only when
    // the thread ends; freed here, in the thread, it is gone before wait() returns.
    connect(
        &FThread, &QThread::finished, FThreadContext, [] { OPENSSL_thread_stop(); },
        Qt::DirectConnection);
    FThread.start();
}

TDeliveryWorker::~TDeliveryWorker()
{
    Cancel();
    FThread.quit();
    FThread.wait();
}

quint64 TDeliveryWorker::Start(TDeliveryRequest ARequest)
{
    auto cancellation = std::make_shared<TCvCancellation>();
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FCurrent = cancellation;
        ++FBusy;
    }
    const quint64 serial = ++FLastSerial;
    QMetaObject::invokeMethod(
        FThreadContext,
        [this, serial, request = std::move(ARequest), cancellation] {
            Run(serial, request, cancellation);
        },
        Qt::QueuedConnection);
    return serial;
}

bool TDeliveryWorker::WaitIdle(int AMilliseconds)
{
    std::unique_lock<std::mutex> lock(FMutex);
    return FIdle.wait_for(lock, std::chrono::milliseconds(AMilliseconds),
                          [this] { return FBusy == 0; });
}

void TDeliveryWorker::EndConnection()
{
    QMetaObject::invokeMethod(
        FThreadContext, [this] { FDeliverer.EndConnection(); }, Qt::QueuedConnection);
}

void TDeliveryWorker::Cancel() noexcept
{
    const std::lock_guard<std::mutex> lock(FMutex);
    if (FCurrent)
        FCurrent->Cancel();
}

// Runs on the worker thread. The reports go to this object's own thread; once the object is
// gone its pending reports are dropped with it.
void TDeliveryWorker::Run(quint64 ASerial, const TDeliveryRequest& ARequest,
                          const std::shared_ptr<TCvCancellation>& ACancellation)
{
    TDeliveryOutcome outcome;
    QString error;
    bool raised = false;
    try {
        const TCvCancellationScope scope(*ACancellation);
        ACancellation->Check();
        outcome = FDeliverer.Deliver(ARequest);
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
        QMetaObject::invokeMethod(
            this, [this, ASerial, error] { emit Raised(ASerial, error); }, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(
            this, [this, ASerial, outcome] { emit Finished(ASerial, outcome); },
            Qt::QueuedConnection);
    const std::lock_guard<std::mutex> lock(FMutex);
    --FBusy;
    FIdle.notify_all();
}
