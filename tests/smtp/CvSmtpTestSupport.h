#pragma once
// Small helpers shared by the SMTP unit tests.

#include "tests/support/CvQtPrinters.h"
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

// Runs AFunc and returns the TError it throws; records a failure when it throws nothing.
template <class TError, class TFunc> std::optional<TError> CaptureError(TFunc&& AFunc)
{
    try {
        AFunc();
    } catch (const TError& e) {
        return e;
    }
    ADD_FAILURE() << "the expected error was not thrown";
    return std::nullopt;
}
