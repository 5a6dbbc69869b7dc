#pragma once

enum class PetMovementDirection {
    left,
    right,
};
