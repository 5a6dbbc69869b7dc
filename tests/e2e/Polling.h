#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>

// Waits for a condition by asking it again and again, up to a bound; never a fixed pause taken as
// proof of anything. Queued events of the test's own objects (its bus connection) run meanwhile.
template<typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds bound,
    std::chrono::milliseconds interval = std::chrono::milliseconds(20))
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        if (condition()) {
            return true;
        }
        if (timer.elapsed() > bound.count()) {
            return condition();
        }
        QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(interval.count()));
    }
}
