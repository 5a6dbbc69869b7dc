#pragma once

#include <array>

// What the pet is doing; the order is the one the animation and sprite tables follow.
enum class PetState {
    idle,
    blink,
    sleeping,
    waking,
    petting,
    reminding,
    waving,
    reviewing,
    jumping,
    failed,
    waiting,
    running,
    dragRunningLeft,
    dragRunningRight,
    automaticBlink,
    automaticRunningLeft,
    automaticRunningRight,
};

inline constexpr std::array kAllPetStates = {
    PetState::idle,
    PetState::blink,
    PetState::sleeping,
    PetState::waking,
    PetState::petting,
    PetState::reminding,
    PetState::waving,
    PetState::reviewing,
    PetState::jumping,
    PetState::failed,
    PetState::waiting,
    PetState::running,
    PetState::dragRunningLeft,
    PetState::dragRunningRight,
    PetState::automaticBlink,
    PetState::automaticRunningLeft,
    PetState::automaticRunningRight,
};

// States no animation completion ends.
[[nodiscard]] constexpr bool isRestingState(PetState state)
{
    return state == PetState::idle || state == PetState::sleeping || state == PetState::reminding;
}

// States an animation completion returns to idle.
[[nodiscard]] constexpr bool isTransientState(PetState state)
{
    return !isRestingState(state) && state != PetState::waving;
}
