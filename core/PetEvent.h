/*
 * Represents one event as a variant over eight small structs, each holding just the data its kind
 * needs. The constructor from a variant is private, so new events come from the named static
 * functions, which pair each kind with its data. A reader takes the whole variant to visit it, or
 * asks for one kind and tests the pointer it gets back.
 */
#pragma once

#include "core/AutomaticPetAction.h"
#include "core/ExpressivePetAction.h"
#include "core/PetMovementDirection.h"
#include "core/ReminderKind.h"

#include <variant>

// What happened to the pet; fed to the state machine.
class PetEvent
{
public:
    struct Dragged
    {
        PetMovementDirection direction;
        bool operator==(const Dragged &) const = default;
    };
    struct ExpressiveAction
    {
        ExpressivePetAction action;
        bool operator==(const ExpressiveAction &) const = default;
    };
    struct ReminderFired
    {
        ReminderKind kind;
        bool operator==(const ReminderFired &) const = default;
    };
    struct AutomaticAction
    {
        AutomaticPetAction action;
        bool operator==(const AutomaticAction &) const = default;
    };
    // Carries no data: the type alone tells it from the other empty cases, and two of them are
    // always equal.
    struct Clicked
    {
        bool operator==(const Clicked &) const = default;
    };
    struct ControlsOpened
    {
        bool operator==(const ControlsOpened &) const = default;
    };
    struct DismissedReminder
    {
        bool operator==(const DismissedReminder &) const = default;
    };
    struct AnimationCompleted
    {
        bool operator==(const AnimationCompleted &) const = default;
    };
    using Value = std::variant<Dragged, ExpressiveAction, ReminderFired, AutomaticAction, Clicked, ControlsOpened,
        DismissedReminder, AnimationCompleted>;

    [[nodiscard]] static PetEvent dragged(PetMovementDirection direction) { return {Dragged {direction}}; }
    [[nodiscard]] static PetEvent expressiveAction(ExpressivePetAction action) { return {ExpressiveAction {action}}; }
    [[nodiscard]] static PetEvent reminderFired(ReminderKind kind) { return {ReminderFired {kind}}; }
    [[nodiscard]] static PetEvent automaticAction(AutomaticPetAction action) { return {AutomaticAction {action}}; }
    [[nodiscard]] static PetEvent clicked() { return {Clicked {}}; }
    [[nodiscard]] static PetEvent controlsOpened() { return {ControlsOpened {}}; }
    [[nodiscard]] static PetEvent dismissedReminder() { return {DismissedReminder {}}; }
    [[nodiscard]] static PetEvent animationCompleted() { return {AnimationCompleted {}}; }

    [[nodiscard]] const Value &value() const { return m_value; }

    // Null when the event holds another kind: as<Clicked>() on dragged(left) gives null. The
    // pointer leads into this event, so it must not be kept after the event is gone or reassigned.
    template<typename Case> [[nodiscard]] const Case *as() const { return std::get_if<Case>(&m_value); }

    // Compares the kind first and then its data, so dragged(left) differs from both dragged(right)
    // and clicked().
    bool operator==(const PetEvent &) const = default;

private:
    // Not explicit, because the static functions return braced values that convert through it.
    PetEvent(Value value)
        : m_value(value)
    { }

    Value m_value;
};
