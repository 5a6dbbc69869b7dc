#pragma once

#include "core/AppLanguage.h"
#include "core/AutomaticRunDirectionMode.h"
#include "core/PetPreferences.h"

#include <QString>

// Every field set, none to its default, all inside the ranges, so a field read, kept or written
// in another's place shows.
inline const PetPreferences::Changes kEveryPreferenceChanged {
    .reminderIntervalMinutes = 30,
    .restRemindersEnabled = false,
    .restBlockingEnabled = false,
    .restBlockingDurationSeconds = 20,
    .restBlockingScalePercent = 55,
    .waterRemindersEnabled = false,
    .waterIntervalMinutes = 60,
    .bubbleDurationSeconds = 9,
    .automaticActionsEnabled = false,
    .automaticActionIntervalMinutes = 3,
    .automaticRunningEnabled = true,
    .automaticRunDirectionMode = AutomaticRunDirectionMode::left,
    .petScale = 1.7,
    .showPetOnLaunch = false,
    .systemNotificationsEnabled = true,
    .lowerDistractionMode = true,
    .language = AppLanguage::chinese,
    .selectedPetID = QStringLiteral("custom-pet"),
    .countTimeAwayAsBreak = false,
    .awayThresholdMinutes = 20,
    .holdRestRemindersWhileFullscreen = false,
};
