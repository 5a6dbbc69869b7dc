/*
 * Gives GoogleTest the PrintTo overloads it looks for when a comparison fails, so settings appear
 * as names and values instead of raw bytes. PetPreferences hands its values to the overload for
 * Changes, which writes them on one line through a single generic lambda, so both types read alike
 * in a message.
 */
#pragma once

#include "core/AppLanguage.h"
#include "core/PetPreferences.h"

#include <ostream>
#include <string>

// Readable failure messages for the settings types: every field by name.
inline void PrintTo(AppLanguage language, std::ostream *out)
{
    *out << toString(language).toStdString();
}

inline void PrintTo(const PetPreferences::Changes &values, std::ostream *out)
{
    // Takes an optional of any field type. The type inside picks the branch at compile time, so
    // toStdString() is compiled only for a QString and toString() only for an enum. A petScale of
    // 1.7 prints as petScale=1.7, an unset language as language=absent.
    const auto field = [out](const char *name, const auto &value) {
        *out << name << '=';
        if (!value) {
            *out << "absent";
        } else if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>) {
            *out << '"' << value->toStdString() << '"';
        } else if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, bool>) {
            *out << (*value ? "true" : "false");
        } else if constexpr (std::is_enum_v<std::decay_t<decltype(*value)>>) {
            *out << toString(*value).toStdString();
        } else {
            *out << *value;
        }
        *out << ' ';
    };
    *out << "{ ";
    // The names are written out by hand: a field added to Changes needs a line here too, or two
    // values that differ only in it print the same.
    field("reminderIntervalMinutes", values.reminderIntervalMinutes);
    field("restRemindersEnabled", values.restRemindersEnabled);
    field("restBlockingEnabled", values.restBlockingEnabled);
    field("restBlockingDurationSeconds", values.restBlockingDurationSeconds);
    field("restBlockingScalePercent", values.restBlockingScalePercent);
    field("waterRemindersEnabled", values.waterRemindersEnabled);
    field("waterIntervalMinutes", values.waterIntervalMinutes);
    field("bubbleDurationSeconds", values.bubbleDurationSeconds);
    field("automaticActionsEnabled", values.automaticActionsEnabled);
    field("automaticActionIntervalMinutes", values.automaticActionIntervalMinutes);
    field("automaticRunningEnabled", values.automaticRunningEnabled);
    field("automaticRunDirectionMode", values.automaticRunDirectionMode);
    field("petScale", values.petScale);
    field("showPetOnLaunch", values.showPetOnLaunch);
    field("systemNotificationsEnabled", values.systemNotificationsEnabled);
    field("lowerDistractionMode", values.lowerDistractionMode);
    field("language", values.language);
    field("selectedPetID", values.selectedPetID);
    field("countTimeAwayAsBreak", values.countTimeAwayAsBreak);
    field("awayThresholdMinutes", values.awayThresholdMinutes);
    field("holdRestRemindersWhileFullscreen", values.holdRestRemindersWhileFullscreen);
    *out << '}';
}

inline void PrintTo(const PetPreferences &preferences, std::ostream *out)
{
    PrintTo(preferences.values(), out);
}
