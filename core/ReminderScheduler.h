#pragma once

#include "core/ClockCallback.h"
#include "core/IntervalScheduler.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

// The rest-reminder timer: an always-enabled interval scheduler that reports firing through a
// replaceable callback, read at the moment of firing.
class ReminderScheduler
{
public:
    using Callback = std::function<void()>;

    explicit ReminderScheduler(ClockCallback now = wallClock());
    Q_DISABLE_COPY_MOVE(ReminderScheduler)

    [[nodiscard]] const Callback &onReminder() const { return m_onReminder; }
    void setOnReminder(Callback onReminder) { m_onReminder = std::move(onReminder); }

    void start(std::int64_t intervalMinutes);
    // Also re-enables a stopped scheduler and clears an active reminder period.
    void updateInterval(std::int64_t minutes);
    void stop();
    void tick();
    // The next reminder comes one full interval after this call.
    void dismissActiveReminder();
    // Moves the pending interval on by the time it stood still.
    void postpone(double seconds);

    [[nodiscard]] bool isDue() const { return m_scheduler.isDue(); }

    [[nodiscard]] bool isReminderActive() const { return m_scheduler.isActive(); }
    [[nodiscard]] bool isActive() const { return m_scheduler.isActive(); }
    [[nodiscard]] std::optional<double> nextFireAt() const { return m_scheduler.nextFireAt(); }

private:
    Callback m_onReminder;
    IntervalScheduler m_scheduler;
    // The inner scheduler's callback holds only a weak handle to this object, so it can never
    // reach it once it is gone.
    const std::shared_ptr<ReminderScheduler *> m_self;
};
