#pragma once

#include "core/ClockCallback.h"

#include <optional>

// Reminders held back on request, for a while or until the program ends. Nothing is stored, so
// a pause never outlives the process. Passive, polled by the once-a-second cycle.
class ReminderPause
{
public:
    enum class Length
    {
        thirtyMinutes,
        oneHour,
        untilRestart,
    };

    explicit ReminderPause(ClockCallback now = wallClock());

    // Starts a pause from now, replacing one that runs.
    void pause(Length length);
    void resume();
    // True once, in the first tick at or after the end of a timed pause, which then ends.
    [[nodiscard]] bool tick();

    [[nodiscard]] bool isPaused() const { return m_isPaused; }
    // When a timed pause ends; absent while not paused or paused until the program ends.
    [[nodiscard]] std::optional<double> resumesAt() const { return m_resumesAt; }

    // How long a timed pause lasts; absent for one that lasts until the program ends.
    [[nodiscard]] static std::optional<double> durationSeconds(Length length);

private:
    const ClockCallback m_now;
    bool m_isPaused = false;
    std::optional<double> m_resumesAt;
};
