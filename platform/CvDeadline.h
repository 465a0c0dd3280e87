#pragma once
// A point in time after which a wait gives up, or none.

#include <chrono>

class TCvDeadline {
public:
    // AMilliseconds <= 0: no deadline.
    static TCvDeadline After(int AMilliseconds);
    static TCvDeadline Never() { return TCvDeadline(); }

    bool Infinite() const { return FInfinite; }
    // -1 without deadline; otherwise the milliseconds left, 0 once passed.
    int RemainingMs() const;
    bool Passed() const { return RemainingMs() == 0; }

private:
    bool FInfinite = true;
    std::chrono::steady_clock::time_point FAt;
};
