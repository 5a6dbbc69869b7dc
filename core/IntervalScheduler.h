#pragma once

#include "core/ClockCallback.h"

#include <cstdint>
#include <functional>
#include <optional>

// A passive timer counted in whole minutes. The owner polls tick(); once due it fires and then
// stays active until dismissActive(), so the next interval counts from the dismissal, never
// from the firing.
class IntervalScheduler
{
public:
    using Callback = std::function<void()>;

    explicit IntervalScheduler(ClockCallback now = wallClock());

    // Minutes below 1 count as 1. Replaces any earlier callback.
    void start(std::int64_t intervalMinutes, bool isEnabled, Callback onFire);
    // As start(), keeping the callback; always restarts the interval from now.
    void update(std::int64_t intervalMinutes, bool isEnabled);
    void tick();
    void dismissActive();
    // Disables and disarms; the minutes and the callback stay for a later update().
    void stop();
    // Moves an armed interval on by the time it stood still; nothing while active or disarmed.
    void postpone(double seconds);

    // Whether the next tick would fire.
    [[nodiscard]] bool isDue() const;

    [[nodiscard]] bool isActive() const { return m_isActive; }
    // When the next firing is due; absent while disabled.
    [[nodiscard]] std::optional<double> nextFireAt() const { return m_nextFireAt; }

private:
    void scheduleNext(double from);

    bool m_isActive = false;
    bool m_isEnabled = false;
    std::int64_t m_intervalMinutes = 1;
    std::optional<double> m_nextFireAt;
    Callback m_onFire;
    ClockCallback m_now;
};
