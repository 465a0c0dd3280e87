#pragma once
// Small helpers shared by the SMTP unit tests.

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

// Readable failure output for Qt texts.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}
inline void PrintTo(const QStringList& ALines, std::ostream* AOut)
{
    *AOut << '[' << ALines.join(QStringLiteral("|")).toStdString() << ']';
}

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
