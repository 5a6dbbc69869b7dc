/*
 * Keeps one away-or-present state across calls of observe(). Each call turns the idle reading, the
 * lock and sleep flags and the suspended time into a verdict, then opens, extends or closes the
 * time away. observe() and end() both close it through comeBack(), and the idle verdict holds
 * between readings because wantsIdleReading() spaces them out.
 */
#include "core/AwayTracker.h"

#include <algorithm>
#include <utility>

namespace {

constexpr double kSecondsPerMinute = 60.0;

} // namespace

// m_createdAt calls m_now, so m_now must stay declared before it in the class.
AwayTracker::AwayTracker(ClockCallback now)
    : m_now(std::move(now))
    , m_createdAt(m_now())
    , m_thresholdSeconds(static_cast<double>(kDefaultThresholdMinutes) * kSecondsPerMinute)
{ }

void AwayTracker::setThresholdMinutes(std::int64_t minutes)
{
    m_thresholdSeconds = static_cast<double>(std::max(kMinimumThresholdMinutes, minutes)) * kSecondsPerMinute;
}

AwayTracker::Step AwayTracker::observe(const Observation &observation)
{
    const double now = m_now();
    // A clock moved backwards adds nothing, instead of taking time away off the count.
    const double sinceLastObservation = m_lastObservedAt ? std::max(0.0, now - *m_lastObservedAt) : 0.0;
    m_lastObservedAt = now;

    if (observation.idleSeconds) {
        const double idle = std::max(0.0, *observation.idleSeconds);
        m_lastReading = IdleReading {idle, now};
        m_idleSaysAway = idle >= m_thresholdSeconds;
    } else if (!observation.idleTimeKnown) {
        m_lastReading.reset();
        m_idleSaysAway = false;
    }
    m_lockedOrAsleep = observation.locked || observation.preparingForSleep;
    const double suspended = std::max(0.0, observation.suspendedSeconds);
    const bool awayNow = m_lockedOrAsleep || m_idleSaysAway;

    Step step;
    if (m_away) {
        // Over a suspend the wall clock may jump by the time asleep, or not at all.
        m_awaySeconds += std::max(sinceLastObservation, suspended);
    } else if (awayNow || suspended > 0.0) {
        step.wentAway = true;
        m_away = true;
        double sinceLastInput = 0.0;
        if (m_idleSaysAway && m_lastReading) {
            // Nothing stood still before this tracker existed.
            const double age = std::max(0.0, now - m_lastReading->readAt);
            // With 300 s idle read just now by a tracker created 120 s ago, only 120 s count.
            sinceLastInput = std::min(m_lastReading->idleSeconds + age, std::max(0.0, now - m_createdAt));
        }
        // The idle time of a source stands still while the system sleeps, as the monotonic clock does.
        m_awaySeconds = sinceLastInput + suspended;
    }
    // Not an else branch: a suspend noticed after waking opens and closes in one step. 600 s
    // asleep with no lock or idle verdict sets wentAway, gives 600 s away and, at the default
    // threshold, a natural break.
    if (m_away && !awayNow) {
        const Step back = comeBack();
        step.cameBackAfterSeconds = back.cameBackAfterSeconds;
        step.naturalBreak = back.naturalBreak;
    }
    return step;
}

AwayTracker::Step AwayTracker::end()
{
    Step step;
    if (m_away) {
        const double now = m_now();
        if (m_lastObservedAt) {
            m_awaySeconds += std::max(0.0, now - *m_lastObservedAt);
        }
        step = comeBack();
    }
    m_lastReading.reset();
    m_idleSaysAway = false;
    m_lockedOrAsleep = false;
    // Without this, the next observe() would count the gap since the last one.
    m_lastObservedAt.reset();
    return step;
}

AwayTracker::Step AwayTracker::comeBack()
{
    Step step;
    step.cameBackAfterSeconds = m_awaySeconds;
    step.naturalBreak = m_awaySeconds >= m_thresholdSeconds;
    m_away = false;
    m_awaySeconds = 0.0;
    return step;
}

bool AwayTracker::wantsIdleReading() const
{
    if (m_lockedOrAsleep) {
        return false;
    }
    if (!m_lastReading) {
        return true;
    }
    const double now = m_now();
    // After the clock moved back the reading's age is unknown, so a fresh one is wanted.
    if (now < m_lastReading->readAt) {
        return true;
    }
    // At a 300 s threshold, a reading of 40 s idle makes the next one due 260 s later.
    const double wait
        = m_idleSaysAway ? kAwayReadingIntervalSeconds : std::max(0.0, m_thresholdSeconds - m_lastReading->idleSeconds);
    return now >= m_lastReading->readAt + wait;
}
