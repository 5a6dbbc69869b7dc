#pragma once

#include "core/PetState.h"

#include <QStringView>

// Which sprite-sheet row holds which animation; the column is the frame name's trailing number.
class SpriteFrameMapping
{
public:
    SpriteFrameMapping() = delete;

    // The row of a frame name by its prefix (exact and case-sensitive), else the row of the state.
    [[nodiscard]] static int row(QStringView frameName, PetState fallbackState);
    [[nodiscard]] static int row(PetState state);
};
