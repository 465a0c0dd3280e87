#pragma once
// Runs a clean-up when the scope ends, on every path (also when an error passes through).
// The clean-up must not throw.

#include <utility>

template <typename F> class TCvScopeExit {
public:
    explicit TCvScopeExit(F AAction) : FAction(std::move(AAction)) {}
    ~TCvScopeExit() { FAction(); }
    TCvScopeExit(const TCvScopeExit&) = delete;
    TCvScopeExit& operator=(const TCvScopeExit&) = delete;

private:
    F FAction;
};
