/*
 * Fixes a timeout as a moment on the steady clock, so changes to the system time do not move it.
 */
#include "platform/CvDeadline.h"

TCvDeadline TCvDeadline::After(int AMilliseconds)
{
    TCvDeadline deadline;
    if (AMilliseconds > 0) {
        deadline.FInfinite = false;
        deadline.FAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    }
    return deadline;
}

int TCvDeadline::RemainingMs() const
{
    if (FInfinite)
        return -1;
    // Rounded up: with 0.2 ms left this gives 1, so Passed() does not report true early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(FAt - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}
