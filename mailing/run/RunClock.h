#pragma once
// The engine's clock: the time of day for its log stamps and delays, and single-shot timers for
// its waits and its abort grace. The system clock (QDateTime and QTimer) is the default; a test
// puts a virtual clock in its place that moves only when told, so that no test of the engine
// waits a real second.
//
// Thread: a clock, its timers and their callbacks belong to one thread, the run's. The system
// clock calls back from that thread's event loop; a virtual clock from the call that moves it.
// Nothing here throws except what a callback throws, which reaches the event loop or that call.

#include <QDateTime>
#include <QObject>

class QTimer;

#include <functional>
#include <map>
#include <optional>

class TRunClock {
public:
    using TTimerId = quint64;

    virtual ~TRunClock() = default;
    virtual QDateTime Now() const = 0;
    // Calls ACallback once, AMilliseconds (negative counts as 0) from now, unless cancelled.
    virtual TTimerId Schedule(qint64 AMilliseconds, std::function<void()> ACallback) = 0;
    // Cancels a timer that has not fired yet; one that fired or was cancelled is ignored.
    virtual void Cancel(TTimerId ATimer) noexcept = 0;
};

// One single-shot timer on a clock: starting it again replaces what was scheduled, and it is
// cancelled when stopped or destroyed. AClock must outlive the timer.
class TRunTimer {
public:
    explicit TRunTimer(TRunClock& AClock) : FClock(AClock) {}
    ~TRunTimer() { Stop(); }
    TRunTimer(const TRunTimer&) = delete;
    TRunTimer& operator=(const TRunTimer&) = delete;

    void Start(qint64 AMilliseconds, std::function<void()> ACallback);
    void Stop() noexcept;
    bool Active() const { return FTimer.has_value(); }

private:
    TRunClock& FClock;
    std::optional<TRunClock::TTimerId> FTimer;
};

// The time of day of the system and QTimer (precise timers): what the window and the command
// line run on.
class TSystemRunClock : public TRunClock {
public:
    TSystemRunClock() = default;
    ~TSystemRunClock() override;
    TSystemRunClock(const TSystemRunClock&) = delete;
    TSystemRunClock& operator=(const TSystemRunClock&) = delete;

    QDateTime Now() const override;
    TTimerId Schedule(qint64 AMilliseconds, std::function<void()> ACallback) override;
    void Cancel(TTimerId ATimer) noexcept override;

private:
    struct TPending {
        QTimer* Timer; // a child of FContext
        std::function<void()> Callback;
    };
    void Fire(TTimerId ATimer);

    QObject FContext; // parent of the pending QTimers
    TTimerId FLast = 0;
    std::map<TTimerId, TPending> FPending;
};
