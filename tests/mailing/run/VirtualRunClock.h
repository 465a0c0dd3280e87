#pragma once
// A run clock for tests that moves only when told: Advance() moves it on and fires, in order of
// their moment (and of their scheduling at the same moment), the timers that fall due, each with
// the clock standing at its moment. A timer scheduled by a callback fires in the same Advance
// when it falls due within it. One thread.

#include "mailing/run/RunClock.h"

#include <optional>
#include <vector>

class TVirtualRunClock : public TRunClock {
public:
    // A fixed moment, so that time stamps are known.
    static QDateTime DefaultStart() { return QDateTime(QDate(2024, 3, 1), QTime(9, 0)); }

    explicit TVirtualRunClock(QDateTime AStart = DefaultStart()) : FStart(std::move(AStart)) {}

    QDateTime Now() const override { return FStart.addMSecs(FElapsed); }
    TTimerId Schedule(qint64 AMilliseconds, std::function<void()> ACallback) override;
    void Cancel(TTimerId ATimer) noexcept override;

    void Advance(qint64 AMilliseconds);
    // Moves on to the next timer's moment and fires what falls due then; false when none waits.
    bool AdvanceToNextTimer();
    // Milliseconds until the next timer; none when no timer waits.
    std::optional<qint64> NextTimerIn() const;
    int PendingTimers() const { return int(FTimers.size()); }
    qint64 Elapsed() const { return FElapsed; }

private:
    struct TTimer {
        qint64 Due;
        TTimerId Id;
        std::function<void()> Callback;
    };
    // The timer due first, FTimers.end() when none is.
    std::vector<TTimer>::iterator Next();

    QDateTime FStart;
    qint64 FElapsed = 0;
    TTimerId FLast = 0;
    std::vector<TTimer> FTimers;
};
