#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <chrono>

inline constexpr std::chrono::milliseconds kEventuallyBound {5000};
inline constexpr std::chrono::milliseconds kEventuallyInterval {10};

// Waits for a condition by asking it again and again, up to a bound; never a fixed pause taken
// as proof of anything. The test's own queued events, deferred deletions included, run meanwhile.
template<typename Condition>
bool eventually(Condition &&condition, std::chrono::milliseconds bound = kEventuallyBound,
    std::chrono::milliseconds interval = kEventuallyInterval)
{
    const QDeadlineTimer deadline(bound);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto pause
            = std::clamp(std::chrono::milliseconds(deadline.remainingTime()), std::chrono::milliseconds(0), interval);
        QThread::msleep(static_cast<unsigned long>(pause.count()));
    }
    return true;
}
