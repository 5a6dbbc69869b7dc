#pragma once

#include "core/AutomaticPetAction.h"
#include "core/ExpressivePetAction.h"
#include "core/PetMovementDirection.h"
#include "platform/MainThreadTask.h"

#include <QObject>

#include <chrono>
#include <functional>

class PetStateMachine;
class PetWindowController;
class SettingsStore;

// Plays what the pet does on its own: chooses a blink, an expressive action or a run across the
// screen from the settings and the random draws, sends it to the state machine and, for a run,
// steps the pet window sideways. When an action may play at all is its owner's call.
class AutomaticActionPlayer : public QObject
{
    Q_OBJECT

public:
    // What prompts the action; it decides how a run comes about.
    enum class Occasion
    {
        // The automatic-action scheduler fired: a drawn `run` runs across when running is on.
        due,
        // Immediate feedback for a switched-on setting: a drawn `run` plays in place.
        feedback,
        // Feedback for a running setting: a run when running is on, otherwise as `feedback`.
        runningFeedback,
    };

    // Draws a whole number in [0, bound).
    using RandomNumber = std::function<int(int bound)>;

    AutomaticActionPlayer(const SettingsStore &settings, PetStateMachine &stateMachine,
        PetWindowController &petWindowController, RandomNumber randomNumber, MainThreadTask::SleepTiming sleepTiming,
        QObject *parent = nullptr);

    // The one choice between blink, run and expressive action; draws as few numbers as it needs.
    [[nodiscard]] AutomaticPetAction chooseAction(Occasion occasion) const;
    // Chooses, sends the action to the state machine and starts the run it may be.
    void play(Occasion occasion);

    // One of the expressive actions, each as likely as the others.
    [[nodiscard]] ExpressivePetAction randomExpressiveAction() const;

    // Stops a run in progress at its next step.
    void cancelAutomaticRun();

private:
    static constexpr int kAutomaticRunSteps = 6;
    static constexpr double kAutomaticRunStepPoints = 14.0;
    static constexpr auto kAutomaticRunStepPause = std::chrono::milliseconds(120);

    [[nodiscard]] PetMovementDirection nextAutomaticRunDirectionValue() const;
    void performAutomaticRun(PetMovementDirection direction);

    const SettingsStore &m_settings;
    PetStateMachine &m_stateMachine;
    PetWindowController &m_petWindowController;
    RandomNumber m_randomNumber;
    MainThreadTask::SleepTiming m_sleepTiming;
    MainThreadTask m_automaticRunTask;
};
