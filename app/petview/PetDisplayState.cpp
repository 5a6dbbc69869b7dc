/*
 * Stores a changed scale override before signalling, so slots read the new value.
 */
#include "app/petview/PetDisplayState.h"

void PetDisplayState::setPetScaleOverride(std::optional<double> scale)
{
    if (scale == m_petScaleOverride) {
        return;
    }
    m_petScaleOverride = scale;
    emit petScaleOverrideChanged();
}
