#pragma once

#include "core/ClockCallback.h"

#include <cstdint>
#include <optional>

// Whether the user is away from the desk: no input for at least the away threshold, a locked
// session or a system asleep. Passive, like the state machine: the once-a-second cycle feeds it
// what it saw and acts on the step it gets back. Time away is counted from the last input, so
// the reminders' intervals can stand still for all of it.
class AwayTracker
{
public:
    // What one cycle saw.
    struct Observation
    {
        // A reading of the seconds since the last input that came in since the previous cycle.
        std::optional<double> idleSeconds;
        // False when nothing can tell the idle time any more: the last reading stops counting.
        bool idleTimeKnown = true;
        bool locked = false;
        // The system said it is about to suspend and has not woken yet.
        bool preparingForSleep = false;
        // How long the system slept since the previous cycle.
        double suspendedSeconds = 0.0;
    };

    struct Step
    {
        // The user has just gone away; an open rest reminder counts as taken.
        bool wentAway = false;
        // The user is back after this long away; both intervals stood still meanwhile.
        std::optional<double> cameBackAfterSeconds;
        // The time away lasted at least the threshold: a natural break.
        bool naturalBreak = false;

        bool operator==(const Step &) const = default;
    };

    static constexpr std::int64_t kDefaultThresholdMinutes = 5;
    static constexpr std::int64_t kMinimumThresholdMinutes = 1;
    // While away only a return is awaited, so the idle time is read this seldom to spare wake-ups.
    static constexpr double kAwayReadingIntervalSeconds = 5.0;

    explicit AwayTracker(ClockCallback now = wallClock());

    // Minutes below 1 count as 1.
    void setThresholdMinutes(std::int64_t minutes);
    [[nodiscard]] double thresholdSeconds() const { return m_thresholdSeconds; }

    [[nodiscard]] Step observe(const Observation &observation);
    // Ends a time away at once and forgets what was seen, as when counting it is switched off.
    [[nodiscard]] Step end();

    [[nodiscard]] bool isAway() const { return m_away; }
    // Whether the cycle should ask for the idle time now. A present user cannot reach the
    // threshold before the last reading plus what it lacked of it, so nothing is asked sooner.
    [[nodiscard]] bool wantsIdleReading() const;

private:
    struct IdleReading
    {
        double idleSeconds;
        double readAt;
    };

    [[nodiscard]] Step comeBack();

    const ClockCallback m_now;
    const double m_createdAt;
    double m_thresholdSeconds;
    std::optional<IdleReading> m_lastReading;
    bool m_idleSaysAway = false;
    bool m_lockedOrAsleep = false;
    bool m_away = false;
    double m_awaySeconds = 0.0;
    std::optional<double> m_lastObservedAt;
};
