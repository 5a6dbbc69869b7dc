/*
 * Forwards to an IntervalScheduler and gives it a callback that looks up m_onReminder on firing,
 * so one set after start() still takes effect.
 */
#include "core/ReminderScheduler.h"

#include <utility>

ReminderScheduler::ReminderScheduler(ClockCallback now)
    : m_scheduler(std::move(now))
    , m_self(std::make_shared<ReminderScheduler *>(this))
{ }

void ReminderScheduler::start(std::int64_t intervalMinutes)
{
    const std::weak_ptr<ReminderScheduler *> weakSelf = m_self;
    m_scheduler.start(intervalMinutes, true, [weakSelf] {
        const std::shared_ptr<ReminderScheduler *> self = weakSelf.lock();
        if (!self || !(*self)->m_onReminder) {
            return;
        }
        // A copy, so a callback that replaces itself or ends this scheduler runs to its end.
        const Callback onReminder = (*self)->m_onReminder;
        // The locked handle keeps the stored pointer alive, not the scheduler it points to, so
        // nothing may use self after this call returns.
        onReminder();
    });
}

void ReminderScheduler::updateInterval(std::int64_t minutes)
{
    m_scheduler.update(minutes, true);
}

void ReminderScheduler::stop()
{
    m_scheduler.stop();
}

void ReminderScheduler::tick()
{
    m_scheduler.tick();
}

void ReminderScheduler::dismissActiveReminder()
{
    m_scheduler.dismissActive();
}

void ReminderScheduler::postpone(double seconds)
{
    m_scheduler.postpone(seconds);
}
