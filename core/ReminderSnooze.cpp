/*
 * Holds a single due time, which tick() clears before returning true, so each snooze is reported
 * once.
 */
#include "core/ReminderSnooze.h"

#include <utility>

ReminderSnooze::ReminderSnooze(ClockCallback now)
    : m_now(std::move(now))
{ }

void ReminderSnooze::snooze()
{
    m_dueAt = m_now() + kSnoozeSeconds;
}

void ReminderSnooze::cancel()
{
    m_dueAt.reset();
}

bool ReminderSnooze::tick()
{
    if (!m_dueAt || m_now() < *m_dueAt) {
        return false;
    }
    m_dueAt.reset();
    return true;
}
