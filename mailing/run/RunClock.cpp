#include "mailing/run/RunClock.h"

#include <QTimer>

#include <algorithm>
#include <limits>

void TRunTimer::Start(qint64 AMilliseconds, std::function<void()> ACallback)
{
    Stop();
    // The timer is over before its callback runs, so that the callback may start it again.
    FTimer = FClock.Schedule(AMilliseconds, [this, callback = std::move(ACallback)] {
        FTimer.reset();
        callback();
    });
}

void TRunTimer::Stop() noexcept
{
    if (FTimer)
        FClock.Cancel(*FTimer);
    FTimer.reset();
}

TSystemRunClock::~TSystemRunClock() = default;

QDateTime TSystemRunClock::Now() const
{
    return QDateTime::currentDateTime();
}

TRunClock::TTimerId TSystemRunClock::Schedule(qint64 AMilliseconds, std::function<void()> ACallback)
{
    const TTimerId id = ++FLast;
    auto* timer = new QTimer(&FContext);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &FContext, [this, id] { Fire(id); });
    FPending.emplace(id, TPending{timer, std::move(ACallback)});
    timer->start(int(std::clamp<qint64>(AMilliseconds, 0, std::numeric_limits<int>::max())));
    return id;
}

void TSystemRunClock::Cancel(TTimerId ATimer) noexcept
{
    const auto pending = FPending.find(ATimer);
    if (pending == FPending.end())
        return;
    delete pending->second.Timer;
    FPending.erase(pending);
}

void TSystemRunClock::Fire(TTimerId ATimer)
{
    const auto pending = FPending.find(ATimer);
    if (pending == FPending.end())
        return;
    // The callback may cancel, schedule or end anything, this clock's timers included; the timer
    // that is emitting goes once its signal has returned.
    const std::function<void()> callback = std::move(pending->second.Callback);
    pending->second.Timer->deleteLater();
    FPending.erase(pending);
    callback();
}
