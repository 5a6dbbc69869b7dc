#pragma once

#include "core/ReminderKind.h"

#include <QTime>

#include <cstdint>
#include <optional>

// What the tray tells about the reminders at one moment, counted in whole minutes, so that two
// moments that read alike compare equal and the tooltip is set only when its text would change.
struct ReminderStatus
{
    enum class Pause
    {
        none,
        timed,
        untilRestart,
    };

    // What the status is made from, as the runtime sees it now.
    struct Inputs
    {
        double now = 0.0;
        std::optional<ReminderKind> openReminder {};
        bool paused = false;
        // When a timed pause ends.
        std::optional<double> resumesAt {};
        // When the next rest and water reminders come; absent when that reminder is off.
        std::optional<double> nextRestAt {};
        std::optional<double> nextWaterAt {};
    };

    std::optional<ReminderKind> openReminder;
    Pause pause = Pause::none;
    // The local time of day, to the minute, at which a timed pause ends.
    QTime resumesAt;
    std::optional<std::int64_t> restInMinutes;
    std::optional<std::int64_t> waterInMinutes;

    bool operator==(const ReminderStatus &) const = default;

    [[nodiscard]] static ReminderStatus from(const Inputs &inputs);
    // Whole minutes from `now` until `at`, rounded up, and at least 1: a reminder that is due but
    // held back still comes "in 1 min", never "in 0 min".
    [[nodiscard]] static std::int64_t minutesUntil(double now, double at);
};
