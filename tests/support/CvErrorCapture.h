#pragma once
// Checks of the errors a call throws, for every test program: CaptureError hands the error back
// for further checks, ThrowsWithMessage compares its message, ThrowsOneOf accepts any of several
// error types. An error of another type than the
// one expected is not caught: it fails the test as any unexpected exception does.

#include "tests/support/CvQtPrinters.h"

#include <QString>
#include <exception>
#include <gtest/gtest.h>
#include <optional>
#include <typeinfo>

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

// Whether AFunc throws a TError whose Message() is AMessage; for EXPECT_TRUE / ASSERT_TRUE, so
// that a failure names the line of the check.
template <class TError, class TFunc>
::testing::AssertionResult ThrowsWithMessage(TFunc&& AFunc, const QString& AMessage)
{
    try {
        AFunc();
    } catch (const TError& e) {
        if (e.Message() == AMessage)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the message is \"" << e.Message().toStdString()
                                             << "\", not \"" << AMessage.toStdString() << '"';
    }
    return ::testing::AssertionFailure() << "nothing was thrown";
}

// Whether AFunc throws an error of one of the types TErrors (subclasses included).
template <class... TErrors, class TFunc>::testing::AssertionResult ThrowsOneOf(TFunc&& AFunc)
{
    try {
        AFunc();
    } catch (const std::exception& e) {
        if ((... || (dynamic_cast<const TErrors*>(&e) != nullptr)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "an error of another type (" << typeid(e).name() << "): " << e.what();
    }
    return ::testing::AssertionFailure() << "nothing was thrown";
}
