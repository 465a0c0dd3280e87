#pragma once
// The worker thread on which deliveries run, so that the thread of the window (or of the command
// line's event loop) never waits for a server.
//
// Start() hands a delivery to the thread and returns at once; Finished or Raised follows on the
// thread that made the worker, through its event loop. Cancel() ends the delivery under way
// within moments (its socket waits, the mail program's wait and the attachment reads end with
// "Aborted.", see CvCancellation.h); a delivery started after a Cancel() is not affected.
//
// A thread that does not come back from a cancelled delivery (stuck in the kernel) is left
// behind: the next Start() runs on a new thread, which waits (cancellably) for the deliverer to
// be free, so that two deliveries never share its connection. A thread left behind holds only
// state it shares with the worker (never the worker itself) and the deliverer; its report, once
// it comes back, still arrives while the worker lives.
//
// The destructor cancels what is under way and waits for the thread at most DestroyWaitMs; a
// thread still inside the deliverer then is left behind, so the deliverer must outlive it (the
// program ends soon after, see app/main.cpp). It never throws.

#include "mailing/delivery/Deliverer.h"

#include <QObject>

#include <memory>

class TCvCancellation;

class TDeliveryWorker : public QObject {
    Q_OBJECT

public:
    static constexpr int DestroyWaitMs = 1000;

    // ADeliverer must outlive the worker (and a thread it leaves behind); it is called on a
    // worker thread only, by one thread at a time.
    explicit TDeliveryWorker(TDeliverer& ADeliverer, QObject* AParent = nullptr);
    ~TDeliveryWorker() override;

    // A number that the delivery's Finished or Raised carries. Throws ECvException when the
    // system cannot make the cancellation's descriptor or a thread.
    quint64 Start(TDeliveryRequest ARequest);
    void Cancel() noexcept;
    // Has the deliverer close a connection it keeps, on the worker thread after what is under
    // way (TDeliverer::EndConnection); skipped while a thread left behind holds the deliverer.
    void EndConnection();
    // Blocks until no delivery is under way on the current thread or AMilliseconds have passed;
    // true when idle. The reports of what ended are then posted, to be dispatched by the
    // caller's event loop (or QCoreApplication::sendPostedEvents on this object).
    bool WaitIdle(int AMilliseconds);
    // Threads left behind so far (for tests).
    int ThreadsLeftBehind() const { return FLeftBehind; }
    // Threads of any worker left behind and still inside a delivery, any thread: the program
    // then ends without running destructors (they would free the deliverer under them).
    static int StuckThreads() noexcept;

signals:
    void Finished(quint64 ASerial, const TDeliveryOutcome& AOutcome);
    // The deliverer threw: AError is the message the run ends with.
    void Raised(quint64 ASerial, const QString& AError);

private:
    struct TShared;
    struct TLane;

    void NewLane();
    void Post(std::function<void()> ATask);

    std::shared_ptr<TShared> FShared;
    std::shared_ptr<TLane> FLane;
    quint64 FLastSerial = 0;
    int FLeftBehind = 0;
    std::shared_ptr<TCvCancellation> FCurrent;
};
