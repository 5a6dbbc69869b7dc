#include "core/IntervalScheduler.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kMinimumIntervalMinutes = 1;

// Minutes times 60 in 64-bit integers; an interval too long to count in seconds is held at the
// largest count instead of overflowing.
std::int64_t intervalSeconds(std::int64_t minutes)
{
    constexpr std::int64_t kLargestMinutes = std::numeric_limits<std::int64_t>::max() / kSecondsPerMinute;
    return minutes > kLargestMinutes ? std::numeric_limits<std::int64_t>::max() : minutes * kSecondsPerMinute;
}

} // namespace

IntervalScheduler::IntervalScheduler(ClockCallback now)
    : m_now(std::move(now))
{ }

void IntervalScheduler::start(std::int64_t intervalMinutes, bool isEnabled, Callback onFire)
{
    m_intervalMinutes = std::max(kMinimumIntervalMinutes, intervalMinutes);
    m_isEnabled = isEnabled;
    m_onFire = std::move(onFire);
    m_isActive = false;
    scheduleNext(m_now());
}

void IntervalScheduler::update(std::int64_t intervalMinutes, bool isEnabled)
{
    m_intervalMinutes = std::max(kMinimumIntervalMinutes, intervalMinutes);
    m_isEnabled = isEnabled;
    m_isActive = false;
    scheduleNext(m_now());
}

void IntervalScheduler::tick()
{
    if (!m_isEnabled || m_isActive || !m_nextFireAt) {
        return;
    }
    if (m_now() >= *m_nextFireAt) {
        m_isActive = true;
        if (m_onFire) {
            // A copy, so a callback that replaces the callback or ends this scheduler keeps
            // running on a live function object.
            const Callback onFire = m_onFire;
            onFire();
        }
    }
}

void IntervalScheduler::dismissActive()
{
    m_isActive = false;
    scheduleNext(m_now());
}

void IntervalScheduler::stop()
{
    m_isEnabled = false;
    m_isActive = false;
    m_nextFireAt.reset();
}

void IntervalScheduler::postpone(double seconds)
{
    if (m_isEnabled && !m_isActive && m_nextFireAt && seconds > 0.0) {
        *m_nextFireAt += seconds;
    }
}

bool IntervalScheduler::isDue() const
{
    return m_isEnabled && !m_isActive && m_nextFireAt && m_now() >= *m_nextFireAt;
}

void IntervalScheduler::scheduleNext(double from)
{
    if (m_isEnabled) {
        m_nextFireAt = from + static_cast<double>(intervalSeconds(m_intervalMinutes));
    } else {
        m_nextFireAt.reset();
    }
}
