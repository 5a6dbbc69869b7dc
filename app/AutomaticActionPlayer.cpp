/*
 * Turns an occasion into one pet action and carries it out. The choice reads the current
 * preferences on each call, so a changed setting counts from the next action on. The state machine
 * gets every chosen action, and a run also starts a task that moves the window in timed steps. One
 * task member holds that run, so a new run cancels the one before it.
 */
#include "app/AutomaticActionPlayer.h"

#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "core/PetEvent.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"

AutomaticActionPlayer::AutomaticActionPlayer(const SettingsStore &settings, PetStateMachine &stateMachine,
    PetWindowController &petWindowController, RandomNumber randomNumber, MainThreadTask::SleepTiming sleepTiming,
    QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_stateMachine(stateMachine)
    , m_petWindowController(petWindowController)
    , m_randomNumber(std::move(randomNumber))
    , m_sleepTiming(std::move(sleepTiming))
{ }

AutomaticPetAction AutomaticActionPlayer::chooseAction(Occasion occasion) const
{
    const PetPreferences &preferences = m_settings.preferences();
    // Checked first, so lower distraction overrides the running and action settings for every
    // occasion.
    if (preferences.lowerDistractionMode()) {
        return AutomaticPetAction::blink();
    }
    const bool runningEnabled = preferences.automaticRunningEnabled();
    // Comes before the check of the actions switch, so running feedback gives a run even while
    // automatic actions are off.
    if (occasion == Occasion::runningFeedback && runningEnabled) {
        return AutomaticPetAction::running(nextAutomaticRunDirectionValue());
    }
    // The scheduler fires only while actions are on; feedback looks again.
    if (occasion != Occasion::due && !preferences.automaticActionsEnabled()) {
        return AutomaticPetAction::blink();
    }
    const ExpressivePetAction action = randomExpressiveAction();
    // For feedback a drawn run falls through and stays an expressive action, which moves no
    // window.
    if (occasion == Occasion::due && action == ExpressivePetAction::run && runningEnabled) {
        return AutomaticPetAction::running(nextAutomaticRunDirectionValue());
    }
    return AutomaticPetAction::expressive(action);
}

void AutomaticActionPlayer::play(Occasion occasion)
{
    const AutomaticPetAction action = chooseAction(occasion);
    m_stateMachine.handle(PetEvent::automaticAction(action));
    if (const auto *running = action.as<AutomaticPetAction::Running>()) {
        performAutomaticRun(running->direction);
    }
}

ExpressivePetAction AutomaticActionPlayer::randomExpressiveAction() const
{
    const int index = m_randomNumber(static_cast<int>(kAllExpressivePetActions.size()));
    // The generator is passed in, so an index outside the array becomes a wait instead of an
    // invalid read.
    if (index < 0 || index >= static_cast<int>(kAllExpressivePetActions.size())) {
        return ExpressivePetAction::wait;
    }
    return kAllExpressivePetActions[static_cast<std::size_t>(index)];
}

PetMovementDirection AutomaticActionPlayer::nextAutomaticRunDirectionValue() const
{
    switch (m_settings.preferences().automaticRunDirectionMode()) {
    case AutomaticRunDirectionMode::left:
        return PetMovementDirection::left;
    case AutomaticRunDirectionMode::right:
        return PetMovementDirection::right;
    case AutomaticRunDirectionMode::random:
        break;
    }
    // Any draw other than 0 means right, so even a number out of range gives a direction.
    return m_randomNumber(2) == 0 ? PetMovementDirection::left : PetMovementDirection::right;
}

void AutomaticActionPlayer::cancelAutomaticRun()
{
    m_automaticRunTask.cancel();
    m_automaticRunTask = {};
}

void AutomaticActionPlayer::performAutomaticRun(PetMovementDirection direction)
{
    m_automaticRunTask.cancel();
    // Negative steps go left: six steps of 14 points shift the window 84 points in all, with a 120
    // ms pause after each.
    const double step = direction == PetMovementDirection::left ? -kAutomaticRunStepPoints : kAutomaticRunStepPoints;
    // The task belongs to this player: when it goes, the run ends without another step.
    m_automaticRunTask = MainThreadTask::start(
        this,
        [this, step](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
            for (int i = 0; i < kAutomaticRunSteps; ++i) {
                // Asked again after every pause, since a cancel can arrive while the task sleeps.
                if (task.isCancelled()) {
                    co_return;
                }
                m_petWindowController.moveHorizontally(step);
                co_await task.sleep(kAutomaticRunStepPause);
            }
        },
        m_sleepTiming);
}
