#include "core/PetPreferences.h"

#include <cmath>

namespace {

template<typename T> void take(T &field, const std::optional<T> &value)
{
    if (value) {
        field = *value;
    }
}

template<typename T> void keepIfAbsent(std::optional<T> &change, const std::optional<T> &current)
{
    if (!change) {
        change = current;
    }
}

} // namespace

PetPreferences::PetPreferences() = default;

PetPreferences::PetPreferences(const Changes &values)
{
    take(m_reminderIntervalMinutes, values.reminderIntervalMinutes);
    take(m_restRemindersEnabled, values.restRemindersEnabled);
    take(m_restBlockingEnabled, values.restBlockingEnabled);
    take(m_restBlockingDurationSeconds, values.restBlockingDurationSeconds);
    take(m_restBlockingScalePercent, values.restBlockingScalePercent);
    take(m_waterRemindersEnabled, values.waterRemindersEnabled);
    take(m_waterIntervalMinutes, values.waterIntervalMinutes);
    take(m_bubbleDurationSeconds, values.bubbleDurationSeconds);
    take(m_automaticActionsEnabled, values.automaticActionsEnabled);
    take(m_automaticActionIntervalMinutes, values.automaticActionIntervalMinutes);
    take(m_automaticRunningEnabled, values.automaticRunningEnabled);
    take(m_automaticRunDirectionMode, values.automaticRunDirectionMode);
    take(m_petScale, values.petScale);
    take(m_showPetOnLaunch, values.showPetOnLaunch);
    take(m_systemNotificationsEnabled, values.systemNotificationsEnabled);
    take(m_lowerDistractionMode, values.lowerDistractionMode);
    take(m_language, values.language);
    take(m_selectedPetID, values.selectedPetID);

    m_reminderIntervalMinutes = reminderIntervalMinutesRange.clamped(m_reminderIntervalMinutes);
    m_restBlockingDurationSeconds = restBlockingDurationSecondsRange.clamped(m_restBlockingDurationSeconds);
    m_restBlockingScalePercent = restBlockingScalePercentRange.clamped(m_restBlockingScalePercent);
    m_waterIntervalMinutes = waterIntervalMinutesRange.clamped(m_waterIntervalMinutes);
    m_bubbleDurationSeconds = bubbleDurationSecondsRange.clamped(m_bubbleDurationSeconds);
    m_automaticActionIntervalMinutes = automaticActionIntervalMinutesRange.clamped(m_automaticActionIntervalMinutes);
    // Not a number lies in no range and would make the record unequal to itself, so it means
    // the natural size.
    m_petScale = std::isnan(m_petScale) ? PetPreferences().m_petScale : petScaleRange.clamped(m_petScale);
}

PetPreferences PetPreferences::replacing(const Changes &changes) const
{
    Changes merged = changes;
    const Changes current = values();
    keepIfAbsent(merged.reminderIntervalMinutes, current.reminderIntervalMinutes);
    keepIfAbsent(merged.restRemindersEnabled, current.restRemindersEnabled);
    keepIfAbsent(merged.restBlockingEnabled, current.restBlockingEnabled);
    keepIfAbsent(merged.restBlockingDurationSeconds, current.restBlockingDurationSeconds);
    keepIfAbsent(merged.restBlockingScalePercent, current.restBlockingScalePercent);
    keepIfAbsent(merged.waterRemindersEnabled, current.waterRemindersEnabled);
    keepIfAbsent(merged.waterIntervalMinutes, current.waterIntervalMinutes);
    keepIfAbsent(merged.bubbleDurationSeconds, current.bubbleDurationSeconds);
    keepIfAbsent(merged.automaticActionsEnabled, current.automaticActionsEnabled);
    keepIfAbsent(merged.automaticActionIntervalMinutes, current.automaticActionIntervalMinutes);
    keepIfAbsent(merged.automaticRunningEnabled, current.automaticRunningEnabled);
    keepIfAbsent(merged.automaticRunDirectionMode, current.automaticRunDirectionMode);
    keepIfAbsent(merged.petScale, current.petScale);
    keepIfAbsent(merged.showPetOnLaunch, current.showPetOnLaunch);
    keepIfAbsent(merged.systemNotificationsEnabled, current.systemNotificationsEnabled);
    keepIfAbsent(merged.lowerDistractionMode, current.lowerDistractionMode);
    keepIfAbsent(merged.language, current.language);
    keepIfAbsent(merged.selectedPetID, current.selectedPetID);
    return PetPreferences(merged);
}

PetPreferences::Changes PetPreferences::values() const
{
    return {
        .reminderIntervalMinutes = m_reminderIntervalMinutes,
        .restRemindersEnabled = m_restRemindersEnabled,
        .restBlockingEnabled = m_restBlockingEnabled,
        .restBlockingDurationSeconds = m_restBlockingDurationSeconds,
        .restBlockingScalePercent = m_restBlockingScalePercent,
        .waterRemindersEnabled = m_waterRemindersEnabled,
        .waterIntervalMinutes = m_waterIntervalMinutes,
        .bubbleDurationSeconds = m_bubbleDurationSeconds,
        .automaticActionsEnabled = m_automaticActionsEnabled,
        .automaticActionIntervalMinutes = m_automaticActionIntervalMinutes,
        .automaticRunningEnabled = m_automaticRunningEnabled,
        .automaticRunDirectionMode = m_automaticRunDirectionMode,
        .petScale = m_petScale,
        .showPetOnLaunch = m_showPetOnLaunch,
        .systemNotificationsEnabled = m_systemNotificationsEnabled,
        .lowerDistractionMode = m_lowerDistractionMode,
        .language = m_language,
        .selectedPetID = m_selectedPetID,
    };
}
