#pragma once

#include "core/PetState.h"

#include <QString>

#include <span>

// Turns a pet state and the time since its animation began into the frame name to draw.
// Every sequence loops; ending a transient animation is the state machine's business.
class SpriteAnimator
{
public:
    SpriteAnimator() = default;

    // A negative or not-a-number elapsed time counts as 0; huge or infinite ones never fail.
    [[nodiscard]] QString frame(PetState state, double elapsedSeconds, bool lowerDistractionMode) const;

private:
    [[nodiscard]] static std::span<const QString> frames(PetState state, bool lowerDistractionMode);
    [[nodiscard]] static double duration(PetState state, bool lowerDistractionMode);
};
