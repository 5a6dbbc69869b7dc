/*
 * Holds one of three cases in a variant and compares by value. A case gets in only through the
 * named factories, as the converting constructor is private; readers branch on it with as() or
 * value().
 */
#pragma once

#include "core/ExpressivePetAction.h"
#include "core/PetMovementDirection.h"

#include <variant>

// Something the pet does on its own: a run, an expressive action or a blink.
class AutomaticPetAction
{
public:
    struct Running
    {
        PetMovementDirection direction;
        bool operator==(const Running &) const = default;
    };
    struct Expressive
    {
        ExpressivePetAction action;
        bool operator==(const Expressive &) const = default;
    };
    struct Blink
    {
        bool operator==(const Blink &) const = default;
    };
    using Value = std::variant<Running, Expressive, Blink>;

    [[nodiscard]] static AutomaticPetAction running(PetMovementDirection direction) { return {Running {direction}}; }
    [[nodiscard]] static AutomaticPetAction expressive(ExpressivePetAction action) { return {Expressive {action}}; }
    [[nodiscard]] static AutomaticPetAction blink() { return {Blink {}}; }

    [[nodiscard]] const Value &value() const { return m_value; }

    // Null when another case is held. The pointer leads into this object, so it must not outlive
    // it.
    template<typename Case> [[nodiscard]] const Case *as() const { return std::get_if<Case>(&m_value); }

    bool operator==(const AutomaticPetAction &) const = default;

private:
    // Not explicit, because the factories return braced lists, which an explicit constructor would
    // reject.
    AutomaticPetAction(Value value)
        : m_value(value)
    { }

    Value m_value;
};
