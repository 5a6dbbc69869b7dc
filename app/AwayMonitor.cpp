#include "app/AwayMonitor.h"

#include "app/desktop/ActivitySource.h"
#include "core/IntervalScheduler.h"
#include "core/PetEvent.h"
#include "core/PetStateMachine.h"
#include "core/ReminderScheduler.h"

#include <utility>

namespace {

// The greeting is the happy jump of the sheet, sent as the pet's own action: it shows only on
// an idle pet and is no touch, so a sleeping pet sleeps on and its 30 minutes are not reset.
PetEvent greeting()
{
    return PetEvent::automaticAction(AutomaticPetAction::expressive(ExpressivePetAction::jump));
}

} // namespace

AwayMonitor::AwayMonitor(Parts parts, ReminderScheduler &restScheduler, IntervalScheduler &waterScheduler,
    PetStateMachine &stateMachine, std::function<void()> dismissActiveReminder)
    : m_source(std::move(parts.source))
    , m_makeSource(std::move(parts.makeSource))
    , m_suspendDetector(std::move(parts.suspendClocks))
    , m_settings(std::move(parts.settings))
    , m_restScheduler(restScheduler)
    , m_waterScheduler(waterScheduler)
    , m_stateMachine(stateMachine)
    , m_dismissActiveReminder(std::move(dismissActiveReminder))
    , m_tracker(parts.clock ? std::move(parts.clock) : wallClock())
{ }

AwayMonitor::~AwayMonitor() = default;

void AwayMonitor::observe()
{
    const Settings settings = m_settings();
    // Taken every cycle, so a sleep while counting was off is not reported once it is on again.
    const double suspendedSeconds = m_suspendDetector.takeSuspendedSeconds();
    if (!settings.countTimeAwayAsBreak) {
        if (m_counting) {
            m_counting = false;
            apply(m_tracker.end(), false);
        }
        return;
    }
    m_counting = true;
    m_tracker.setThresholdMinutes(settings.awayThresholdMinutes);

    AwayTracker::Observation observation;
    observation.suspendedSeconds = suspendedSeconds;
    ActivitySource *activity = source();
    if (activity != nullptr) {
        observation.idleSeconds = activity->takeIdleSeconds();
        observation.idleTimeKnown = activity->canTellIdleTime();
        observation.locked = activity->isLocked() == true;
        observation.preparingForSleep = activity->isPreparingForSleep();
    }
    apply(m_tracker.observe(observation), !settings.lowerDistractionMode);
    if (activity != nullptr && m_tracker.wantsIdleReading()) {
        activity->requestIdleTime();
    }
}

void AwayMonitor::apply(const AwayTracker::Step &step, bool mayGreet)
{
    const bool restReminderOpen = m_stateMachine.activeReminderKind() == ReminderKind::rest;
    if (step.wentAway && restReminderOpen) {
        // The time away is the rest the reminder asked for.
        m_dismissActiveReminder();
    }
    if (!step.cameBackAfterSeconds) {
        return;
    }
    m_waterScheduler.postpone(*step.cameBackAfterSeconds);
    if (!step.naturalBreak) {
        m_restScheduler.postpone(*step.cameBackAfterSeconds);
        return;
    }
    if (m_stateMachine.activeReminderKind() == ReminderKind::rest) {
        m_dismissActiveReminder();
    } else {
        // A full interval from the return, as after a rest the user took at the reminder.
        m_restScheduler.dismissActiveReminder();
    }
    m_greetingPending = mayGreet;
}

bool AwayMonitor::holdsDueRestReminder()
{
    if (!m_settings().holdRestRemindersWhileFullscreen || !m_restScheduler.isDue()) {
        return false;
    }
    ActivitySource *activity = source();
    return activity != nullptr && activity->isActiveWindowFullscreen() == true;
}

ActivitySource *AwayMonitor::source()
{
    if (!m_source && m_makeSource) {
        m_source = std::exchange(m_makeSource, nullptr)();
    }
    return m_source.get();
}

void AwayMonitor::finishCycle()
{
    if (!std::exchange(m_greetingPending, false) || m_settings().lowerDistractionMode) {
        return;
    }
    m_stateMachine.handle(greeting());
}
