#include "core/ReminderRecall.h"

#include <utility>

ReminderRecall::ReminderRecall(ClockCallback now)
    : m_now(std::move(now))
{ }

void ReminderRecall::shown()
{
    m_shownAt = m_now();
}

ReminderRecall::Step ReminderRecall::tick(bool reminderOpen, bool hasBubbleText)
{
    if (!reminderOpen) {
        m_shownAt.reset();
        return {};
    }
    const double now = m_now();
    if (!hasBubbleText) {
        m_shownAt = now;
        return {.restoreReminder = true};
    }
    // A reminder opened without a word to this object, or a clock set back, counts from now.
    if (!m_shownAt || now < *m_shownAt) {
        m_shownAt = now;
        return {};
    }
    if (now - *m_shownAt < kRecallPeriodSeconds) {
        return {};
    }
    m_shownAt = now;
    return {.showBubbleAgain = true};
}
