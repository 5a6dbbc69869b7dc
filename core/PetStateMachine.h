#pragma once

#include "core/AutomaticPetAction.h"
#include "core/ClockCallback.h"
#include "core/ExpressivePetAction.h"
#include "core/PetEvent.h"
#include "core/PetState.h"
#include "core/ReminderKind.h"

#include <QObject>
#include <QString>

#include <optional>

// The pet's behaviour: turns events and inactivity into its state, its bubble text and the
// reminder that is open. Passive: the owner feeds events and calls tick() once a second.
class PetStateMachine : public QObject
{
    Q_OBJECT

public:
    explicit PetStateMachine(ClockCallback now = wallClock(), QObject *parent = nullptr);

    [[nodiscard]] PetState state() const { return m_state; }
    [[nodiscard]] const std::optional<QString> &bubbleText() const { return m_bubbleText; }
    [[nodiscard]] std::optional<ReminderKind> activeReminderKind() const { return m_activeReminderKind; }

    void handle(const PetEvent &event);

    // The inactivity check: puts the pet to sleep once it has gone long enough untouched.
    void tick();

signals:
    void stateChanged();
    void bubbleTextChanged();
    void activeReminderKindChanged();

private:
    // Tests place the machine in `blink`, which no event leads to, to check its rules.
    friend class PetStateMachineTestAccess;

    static constexpr double kInactivitySleepDelaySeconds = 1800.0;

    void apply(const PetEvent &event);
    void recordInteraction();
    void applyExpressiveAction(ExpressivePetAction action);
    void applyAutomaticAction(const AutomaticPetAction &action);

    // Observers are told only after the whole step, so a slot reading one property already
    // sees the others updated too.
    template<typename Step> void publishingChanges(Step step);

    PetState m_state = PetState::idle;
    std::optional<QString> m_bubbleText;
    std::optional<ReminderKind> m_activeReminderKind;
    double m_lastInteractionAt;
    const ClockCallback m_now;
};
