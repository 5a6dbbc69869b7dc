/*
 * Lists the expressive actions and maps each to a pet state, in a form usable in constant
 * expressions.
 */
#pragma once

#include "core/PetState.h"

#include <array>

// A one-off expressive animation; random actions are drawn from `allCases` in this order.
enum class ExpressivePetAction
{
    review,
    jump,
    fail,
    wait,
    run,
};

// Kept by hand: the compiler does not notice when a new enumerator is missing here.
inline constexpr std::array kAllExpressivePetActions = {
    ExpressivePetAction::review,
    ExpressivePetAction::jump,
    ExpressivePetAction::fail,
    ExpressivePetAction::wait,
    ExpressivePetAction::run,
};

[[nodiscard]] constexpr PetState petState(ExpressivePetAction action)
{
    switch (action) {
    case ExpressivePetAction::review:
        return PetState::reviewing;
    case ExpressivePetAction::jump:
        return PetState::jumping;
    case ExpressivePetAction::fail:
        return PetState::failed;
    case ExpressivePetAction::wait:
        return PetState::waiting;
    case ExpressivePetAction::run:
        return PetState::running;
    }
    // Reached only by a value outside the enumerators; leaving out a default label lets compilers
    // warn about an unhandled action.
    return PetState::idle;
}
