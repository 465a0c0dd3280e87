#pragma once
// Runs a clean-up when the scope ends, on every path (also when an error passes through).
// The clean-up must not throw.

#include <utility>

template <typename F> class TScopeExit {
public:
    explicit TScopeExit(F AAction) : FAction(std::move(AAction)) {}
    ~TScopeExit() { FAction(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F FAction;
};
