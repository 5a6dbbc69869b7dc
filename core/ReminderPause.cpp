/*
 * Keeps a pause as a flag and an optional end time. tick() ends a timed pause through resume(),
 * which clears both, so the end is reported once.
 */
#include "core/ReminderPause.h"

#include <utility>

namespace {

constexpr double kSecondsPerMinute = 60.0;

} // namespace

ReminderPause::ReminderPause(ClockCallback now)
    : m_now(std::move(now))
{ }

std::optional<double> ReminderPause::durationSeconds(Length length)
{
    switch (length) {
    case Length::thirtyMinutes:
        return 30 * kSecondsPerMinute;
    case Length::oneHour:
        return 60 * kSecondsPerMinute;
    case Length::untilRestart:
        return std::nullopt;
    }
    return std::nullopt;
}

void ReminderPause::pause(Length length)
{
    m_isPaused = true;
    const std::optional<double> duration = durationSeconds(length);
    m_resumesAt = duration ? std::optional<double>(m_now() + *duration) : std::nullopt;
}

void ReminderPause::resume()
{
    m_isPaused = false;
    m_resumesAt.reset();
}

bool ReminderPause::tick()
{
    // A pause without an end time never expires here. Thirty minutes begun at 1000 ends in the
    // first tick at or after 2800.
    if (!m_isPaused || !m_resumesAt || m_now() < *m_resumesAt) {
        return false;
    }
    resume();
    return true;
}
