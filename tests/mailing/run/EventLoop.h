#pragma once
// The event loop of the engine tests: one application for the test program, and a spin that
// handles events until a condition holds (the reports of the worker thread come through it).
// The bound is real time only so that a broken engine fails instead of hanging; no test waits
// for it.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

inline QCoreApplication& CvTestApplication()
{
    static int argc = 1;
    static char name[] = "test_mailing";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const application = new QCoreApplication(argc, argv);
    return *application;
}

// True once ACondition holds; false when it did not within the bound.
inline bool SpinUntil(const std::function<bool()>& ACondition)
{
    CvTestApplication();
    const QDeadlineTimer bound(10000);
    while (!ACondition()) {
        if (bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
