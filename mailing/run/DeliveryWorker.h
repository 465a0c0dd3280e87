#pragma once
// The one worker thread on which deliveries run, so that the thread of the window (or of the
// command line's event loop) never waits for a server.
//
// Start() hands a delivery to the thread and returns at once; Finished or Raised follows on the
// thread that made the worker, through its event loop. Cancel() ends the delivery under way
// within moments (its socket waits and the mail program's wait end with "Aborted.", see
// CvCancellation.h); a delivery started after a Cancel() is not affected. The destructor cancels
// what is under way and waits for the thread; it never throws.

#include "mailing/delivery/Deliverer.h"

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

class TCvCancellation;

class TDeliveryWorker : public QObject {
    Q_OBJECT

public:
    // ADeliverer must outlive the worker; it is called on the worker thread only.
    explicit TDeliveryWorker(TDeliverer& ADeliverer, QObject* AParent = nullptr);
    ~TDeliveryWorker() override;

    // A number that the delivery's Finished or Raised carries. Throws ECvException when the
    // system cannot make the cancellation's descriptor.
    quint64 Start(TDeliveryRequest ARequest);
    void Cancel() noexcept;
    // Has the deliverer close a connection it keeps, on the worker thread after what is under
    // way (TDeliverer::EndConnection).
    void EndConnection();
    // Blocks until no delivery is under way or AMilliseconds have passed; true when idle. The
    // reports of what ended are then posted, to be dispatched by the caller's event loop (or
    // QCoreApplication::sendPostedEvents on this object).
    bool WaitIdle(int AMilliseconds);

signals:
    void Finished(quint64 ASerial, const TDeliveryOutcome& AOutcome);
    // The deliverer threw: AError is the message the run ends with.
    void Raised(quint64 ASerial, const QString& AError);

private:
    void Run(quint64 ASerial, const TDeliveryRequest& ARequest,
             const std::shared_ptr<TCvCancellation>& ACancellation);

    TDeliverer& FDeliverer;
    QThread FThread;
    QObject* FThreadContext; // lives on FThread; deleted there when the thread ends
    quint64 FLastSerial = 0;
    std::mutex FMutex;
    std::condition_variable FIdle;
    int FBusy = 0; // deliveries started and not yet reported
    std::shared_ptr<TCvCancellation> FCurrent;
};
