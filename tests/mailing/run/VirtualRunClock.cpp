#include "VirtualRunClock.h"

#include <algorithm>

TRunClock::TTimerId TVirtualRunClock::Schedule(qint64 AMilliseconds,
                                               std::function<void()> ACallback)
{
    FTimers.push_back(
        {FElapsed + std::max<qint64>(AMilliseconds, 0), ++FLast, std::move(ACallback)});
    return FLast;
}

void TVirtualRunClock::Cancel(TTimerId ATimer) noexcept
{
    std::erase_if(FTimers, [ATimer](const TTimer& A) { return A.Id == ATimer; });
}

std::vector<TVirtualRunClock::TTimer>::iterator TVirtualRunClock::Next()
{
    return std::min_element(FTimers.begin(), FTimers.end(), [](const TTimer& A, const TTimer& B) {
        return A.Due != B.Due ? A.Due < B.Due : A.Id < B.Id;
    });
}

void TVirtualRunClock::Advance(qint64 AMilliseconds)
{
    const qint64 until = FElapsed + std::max<qint64>(AMilliseconds, 0);
    for (auto next = Next(); next != FTimers.end() && next->Due <= until; next = Next()) {
        FElapsed = std::max(FElapsed, next->Due);
        const std::function<void()> callback = std::move(next->Callback);
        FTimers.erase(next);
        callback();
    }
    FElapsed = until;
}

bool TVirtualRunClock::AdvanceToNextTimer()
{
    const std::optional<qint64> in = NextTimerIn();
    if (!in)
        return false;
    Advance(*in);
    return true;
}

std::optional<qint64> TVirtualRunClock::NextTimerIn() const
{
    if (FTimers.empty())
        return std::nullopt;
    qint64 due = FTimers.front().Due;
    for (const TTimer& timer : FTimers)
        due = std::min(due, timer.Due);
    return due - FElapsed;
}
