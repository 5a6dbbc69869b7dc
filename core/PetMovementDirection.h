#pragma once

// Horizontal direction of a drag or an automatic run.
enum class PetMovementDirection
{
    left,
    right,
};
