/*
 * Turns pet events and an inactivity check into a state, a bubble text and the kind of the open
 * reminder. handle() and tick() both make their changes inside publishingChanges(), which compares
 * the three values before and after and signals those that differ. Clicks, drags, expressive
 * actions, opened controls and dismissals restart the inactivity clock; reminders, automatic
 * actions and animation completions do not. The reminder kind can outlast its bubble, since a
 * click or drag clears the text but only a dismissal clears the kind.
 */
#include "core/PetStateMachine.h"

#include <utility>
#include <variant>

namespace {

// Merges the lambdas into one callable, so std::visit picks a handler by the alternative's type.
// Without the using declaration, the inherited call operators would be ambiguous.
template<typename... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
template<typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

QString reminderBubbleText(ReminderKind kind)
{
    return kind == ReminderKind::water ? QStringLiteral("喝点水吧") : QStringLiteral("休息一下吧");
}

PetState stateAfterAnimationCompleted(PetState state)
{
    // waving does not count as transient, so without this case a finished wave would stay waving
    // and never settle into reminding.
    if (state == PetState::waving) {
        return PetState::reminding;
    }
    return isTransientState(state) ? PetState::idle : state;
}

} // namespace

// m_lastInteractionAt is declared before m_now, so it is initialised while the parameter is still
// intact. Swapping the two members would call a clock that has been moved from.
PetStateMachine::PetStateMachine(ClockCallback now, QObject *parent)
    : QObject(parent)
    , m_lastInteractionAt(now())
    , m_now(std::move(now))
{ }

void PetStateMachine::handle(const PetEvent &event)
{
    publishingChanges([&] { apply(event); });
}

void PetStateMachine::tick()
{
    publishingChanges([&] {
        // Only reminding is exempt from sleep. A pet still waving can fall asleep, which drops its
        // text but keeps m_activeReminderKind.
        if (m_state == PetState::reminding) {
            return;
        }
        const double elapsedSeconds = m_now() - m_lastInteractionAt;
        // Sleep starts at exactly 1800 seconds. Later ticks set the same values again, so they
        // emit nothing.
        if (elapsedSeconds >= kInactivitySleepDelaySeconds) {
            m_state = PetState::sleeping;
            m_bubbleText.reset();
        }
    });
}

template<typename Step> void PetStateMachine::publishingChanges(Step step)
{
    const PetState stateBefore = m_state;
    const std::optional<QString> bubbleTextBefore = m_bubbleText;
    const std::optional<ReminderKind> reminderKindBefore = m_activeReminderKind;

    step();

    // All three comparisons are made before the first emit, because a slot may call handle() and
    // change the members while this step is still being reported.
    const bool stateDiffers = m_state != stateBefore;
    const bool bubbleTextDiffers = m_bubbleText != bubbleTextBefore;
    const bool reminderKindDiffers = m_activeReminderKind != reminderKindBefore;
    if (stateDiffers) {
        emit stateChanged();
    }
    if (bubbleTextDiffers) {
        emit bubbleTextChanged();
    }
    if (reminderKindDiffers) {
        emit activeReminderKindChanged();
    }
}

void PetStateMachine::apply(const PetEvent &event)
{
    // Every event case must be handled here; a new case fails to compile.
    std::visit(Overloaded {
                   [this](const PetEvent::Dragged &dragged) {
                       recordInteraction();
                       // The first drag event only wakes a sleeping pet; the next one finds it
                       // waking and sets the running direction.
                       if (m_state == PetState::sleeping) {
                           m_state = PetState::waking;
                       } else {
                           m_state = dragged.direction == PetMovementDirection::left ? PetState::dragRunningLeft
                                                                                     : PetState::dragRunningRight;
                       }
                       m_bubbleText.reset();
                   },
                   [this](const PetEvent::ExpressiveAction &expressive) {
                       recordInteraction();
                       applyExpressiveAction(expressive.action);
                       m_bubbleText.reset();
                   },
                   [this](const PetEvent::ReminderFired &reminder) {
                       // Applies in any state, even sleeping. The interaction time is left alone,
                       // so an unanswered reminder does not count as the user's presence.
                       m_state = PetState::waving;
                       m_activeReminderKind = reminder.kind;
                       m_bubbleText = reminderBubbleText(reminder.kind);
                   },
                   [this](const PetEvent::AutomaticAction &automatic) {
                       // Automatic actions are dropped unless the pet is idle, so they cannot
                       // interrupt a drag, a reminder or sleep.
                       if (m_state == PetState::idle) {
                           applyAutomaticAction(automatic.action);
                       }
                   },
                   [this](const PetEvent::Clicked &) {
                       recordInteraction();
                       m_state = m_state == PetState::sleeping ? PetState::waking : PetState::petting;
                       m_bubbleText.reset();
                   },
                   [this](const PetEvent::ControlsOpened &) {
                       recordInteraction();
                       m_state = m_state == PetState::sleeping ? PetState::waking : PetState::idle;
                       m_bubbleText.reset();
                   },
                   [this](const PetEvent::DismissedReminder &) {
                       recordInteraction();
                       // Goes straight to idle even from sleeping, without the waking step that a
                       // click takes.
                       m_state = PetState::idle;
                       m_bubbleText.reset();
                       m_activeReminderKind.reset();
                   },
                   [this](const PetEvent::AnimationCompleted &) { m_state = stateAfterAnimationCompleted(m_state); },
               },
        event.value());
}

void PetStateMachine::applyAutomaticAction(const AutomaticPetAction &action)
{
    std::visit(
        Overloaded {
            [this](const AutomaticPetAction::Running &running) {
                m_state = running.direction == PetMovementDirection::left ? PetState::automaticRunningLeft
                                                                          : PetState::automaticRunningRight;
            },
            [this](const AutomaticPetAction::Expressive &expressive) { applyExpressiveAction(expressive.action); },
            [this](const AutomaticPetAction::Blink &) { m_state = PetState::automaticBlink; },
        },
        action.value());
}

void PetStateMachine::recordInteraction()
{
    m_lastInteractionAt = m_now();
}

void PetStateMachine::applyExpressiveAction(ExpressivePetAction action)
{
    // The sleeping branch serves user actions only, since automatic ones arrive here from idle.
    m_state = m_state == PetState::sleeping ? PetState::waking : petState(action);
}
