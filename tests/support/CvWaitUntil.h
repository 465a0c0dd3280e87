#pragma once
// Waiting in real time for what another process does (a tool or window under test): polls the
// condition every 20 ms. Only for peers outside this process; the engine's own tests use its
// clock.

#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Whether ACondition held within AMilliseconds.
inline bool CvWaitUntil(const std::function<bool()>& ACondition, int AMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!ACondition()) {
        if (clock.elapsed() > AMilliseconds)
            return false;
        QThread::msleep(20);
    }
    return true;
}
