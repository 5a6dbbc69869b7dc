/*
 * Reports sleep as the growth of the difference between two clocks since a remembered baseline.
 * Construction takes the first baseline, and each reported sleep moves it, so the same seconds are
 * not reported twice.
 */
#include "core/SuspendDetector.h"

#include <time.h>

#include <utility>

namespace {

ClockCallback posixClock(clockid_t id)
{
    return [id] {
        timespec now {};
        if (clock_gettime(id, &now) != 0) {
            return 0.0;
        }
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
}

} // namespace

SuspendDetector::Clocks SuspendDetector::systemClocks()
{
    return {posixClock(CLOCK_MONOTONIC), posixClock(CLOCK_BOOTTIME)};
}

// The baseline is read through m_clocks, so that member must stay declared before m_lastGap.
SuspendDetector::SuspendDetector(Clocks clocks)
    : m_clocks(std::move(clocks))
    , m_lastGap(gap())
{ }

double SuspendDetector::takeSuspendedSeconds()
{
    const double now = gap();
    const double suspended = now - m_lastGap;
    // Small growth leaves the baseline alone and so adds up: three steps of 0.4 s give 0, 0 and
    // then 1.2.
    if (suspended < kShortestSuspendSeconds) {
        // A gap that shrank can only come from a broken clock; start again from it.
        if (suspended < 0.0) {
            m_lastGap = now;
        }
        return 0.0;
    }
    m_lastGap = now;
    return suspended;
}

double SuspendDetector::gap() const
{
    return m_clocks.boottime() - m_clocks.monotonic();
}
