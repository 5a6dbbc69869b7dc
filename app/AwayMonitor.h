#pragma once

#include "core/AwayTracker.h"
#include "core/ClockCallback.h"
#include "core/SuspendDetector.h"

#include <cstdint>
#include <functional>
#include <memory>

class ActivitySource;
class IntervalScheduler;
class PetStateMachine;
class ReminderScheduler;

// Time away from the desk counts as a break. Each cycle it asks the desktop what the user does
// and applies the away rules to the reminders: while away none fires and neither interval runs
// on; a rest reminder open when the user goes away is taken; after a time away of at least the
// threshold the rest interval starts again and the pet greets the user, while the water
// interval goes on where it stood. It also holds a due rest reminder back while a fullscreen
// window is active.
class AwayMonitor
{
public:
    struct Settings
    {
        bool countTimeAwayAsBreak = true;
        std::int64_t awayThresholdMinutes = AwayTracker::kDefaultThresholdMinutes;
        bool holdRestRemindersWhileFullscreen = true;
        bool lowerDistractionMode = false;
    };

    struct Parts
    {
        // The source to ask; when absent, `makeSource` builds one at the first question, so
        // asking the desktop what it offers never delays the pet's first picture.
        std::unique_ptr<ActivitySource> source;
        std::function<std::unique_ptr<ActivitySource>()> makeSource;
        SuspendDetector::Clocks suspendClocks;
        ClockCallback clock;
        std::function<Settings()> settings;
    };

    // `dismissActiveReminder` closes the open reminder as the user would.
    AwayMonitor(Parts parts, ReminderScheduler &restScheduler, IntervalScheduler &waterScheduler,
        PetStateMachine &stateMachine, std::function<void()> dismissActiveReminder);
    ~AwayMonitor();

    AwayMonitor(const AwayMonitor &) = delete;
    AwayMonitor &operator=(const AwayMonitor &) = delete;

    // First in every cycle, before the schedulers tick.
    void observe();
    [[nodiscard]] bool isAway() const { return m_tracker.isAway(); }
    // Whether the rest reminder is due now and waits for the fullscreen window to be left.
    [[nodiscard]] bool holdsDueRestReminder();
    // Last in every cycle, after its animation step, so the greeting is seen until the next one.
    void finishCycle();

private:
    void apply(const AwayTracker::Step &step, bool mayGreet);
    [[nodiscard]] ActivitySource *source();

    std::unique_ptr<ActivitySource> m_source;
    std::function<std::unique_ptr<ActivitySource>()> m_makeSource;
    SuspendDetector m_suspendDetector;
    std::function<Settings()> m_settings;
    ReminderScheduler &m_restScheduler;
    IntervalScheduler &m_waterScheduler;
    PetStateMachine &m_stateMachine;
    std::function<void()> m_dismissActiveReminder;
    AwayTracker m_tracker;
    bool m_counting = false;
    bool m_greetingPending = false;
};
