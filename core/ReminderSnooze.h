#pragma once

#include "core/ClockCallback.h"

#include <optional>

// A reminder put off with "Later": it comes back a fixed time afterwards. Putting it off is not
// a break, so the interval that brought the reminder is left as it stands. Passive, polled by the
// once-a-second cycle like the schedulers.
class ReminderSnooze
{
public:
    static constexpr double kSnoozeSeconds = 5 * 60.0;

    explicit ReminderSnooze(ClockCallback now = wallClock());

    // The reminder comes back kSnoozeSeconds from now; an earlier snooze is replaced.
    void snooze();
    void cancel();
    // True once, in the first tick at or after the end of the snooze, which then ends.
    [[nodiscard]] bool tick();

    [[nodiscard]] bool isPending() const { return m_dueAt.has_value(); }
    [[nodiscard]] std::optional<double> dueAt() const { return m_dueAt; }

private:
    const ClockCallback m_now;
    std::optional<double> m_dueAt;
};
