#pragma once

#include "core/ClockCallback.h"

#include <optional>

// Keeps an open reminder in view. Its bubble hides after the bubble duration, so while nobody
// answers, the bubble comes back every minute; and a pet that lost the reminder's bubble text
// (fallen asleep, or tapped or dragged before it was reminding) is brought back to the reminder
// at once. Passive: the once-a-second cycle asks it after the inactivity check.
class ReminderRecall
{
public:
    static constexpr double kRecallPeriodSeconds = 60.0;

    // What the cycle does for the open reminder now.
    struct Step
    {
        // The state machine lost the reminder's text: fire the reminder at the pet again.
        bool restoreReminder = false;
        // The bubble has been out of view long enough: show it again for the bubble duration.
        bool showBubbleAgain = false;

        bool operator==(const Step &) const = default;
    };

    explicit ReminderRecall(ClockCallback now = wallClock());

    // A reminder's bubble has just appeared; the next minute counts from now.
    void shown();
    [[nodiscard]] Step tick(bool reminderOpen, bool hasBubbleText);

private:
    const ClockCallback m_now;
    std::optional<double> m_shownAt;
};
