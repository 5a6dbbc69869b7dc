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

    [[nodiscard]] bool isActive() const { return m_isActive; }

private:
    void scheduleNext(double from);

    bool m_isActive = false;
    bool m_isEnabled = false;
    std::int64_t m_intervalMinutes = 1;
    std::optional<double> m_nextFireAt;
    Callback m_onFire;
    ClockCallback m_now;
};
