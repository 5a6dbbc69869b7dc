#pragma once

#include "core/AppLanguage.h"
#include "core/AutomaticRunDirectionMode.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <optional>

// An inclusive range of allowed values; `clamped` takes the larger of the value and the lower
// bound, then the smaller of that and the upper bound, and never rounds.
template<typename T> struct PetPreferenceRange
{
    T lowerBound;
    T upperBound;

    [[nodiscard]] constexpr T clamped(T value) const { return std::min(std::max(value, lowerBound), upperBound); }
    [[nodiscard]] constexpr bool contains(T value) const { return lowerBound <= value && value <= upperBound; }
};

// Every user setting of the program as one value. Whatever way a record is built, its numeric
// fields lie inside their ranges: out-of-range values are limited, never rejected. The defaults
// and ranges are those of SettingsSchema.
class PetPreferences
{
public:
    // One optional value per field, in field order, for building and copying with changes:
    // `PetPreferences({.petScale = 1.5})`, `prefs.replacing({.reminderIntervalMinutes = 30})`.
    // An absent value means the default when building, and the receiver's value when replacing.
    // The explicit empty initialisers let a call site name only the fields it changes. A new
    // setting is a field here, its read access below and its row in SettingsSchema.
    struct Changes
    {
        std::optional<qint64> reminderIntervalMinutes {};
        std::optional<bool> restRemindersEnabled {};
        std::optional<bool> restBlockingEnabled {};
        std::optional<qint64> restBlockingDurationSeconds {};
        std::optional<qint64> restBlockingScalePercent {};
        std::optional<bool> waterRemindersEnabled {};
        std::optional<qint64> waterIntervalMinutes {};
        std::optional<qint64> bubbleDurationSeconds {};
        std::optional<bool> automaticActionsEnabled {};
        std::optional<qint64> automaticActionIntervalMinutes {};
        std::optional<bool> automaticRunningEnabled {};
        std::optional<AutomaticRunDirectionMode> automaticRunDirectionMode {};
        std::optional<double> petScale {};
        std::optional<bool> showPetOnLaunch {};
        std::optional<bool> systemNotificationsEnabled {};
        std::optional<bool> lowerDistractionMode {};
        std::optional<AppLanguage> language {};
        std::optional<QString> selectedPetID {};
        std::optional<bool> countTimeAwayAsBreak {};
        std::optional<qint64> awayThresholdMinutes {};
        std::optional<bool> holdRestRemindersWhileFullscreen {};

        friend bool operator==(const Changes &, const Changes &) = default;
    };

    // The identifier of the built-in pet.
    static constexpr QStringView defaultSelectedPetID = u"viza";

    // The default settings.
    PetPreferences();
    // The defaults, with each given value in place of its default, limited to its range.
    explicit PetPreferences(const Changes &values);

    // A normalised copy with each given value in place of the receiver's.
    [[nodiscard]] PetPreferences replacing(const Changes &changes) const;

    // Every field as a present value.
    [[nodiscard]] Changes values() const;

    [[nodiscard]] qint64 reminderIntervalMinutes() const { return *m_values.reminderIntervalMinutes; }
    [[nodiscard]] bool restRemindersEnabled() const { return *m_values.restRemindersEnabled; }
    [[nodiscard]] bool restBlockingEnabled() const { return *m_values.restBlockingEnabled; }
    [[nodiscard]] qint64 restBlockingDurationSeconds() const { return *m_values.restBlockingDurationSeconds; }
    [[nodiscard]] qint64 restBlockingScalePercent() const { return *m_values.restBlockingScalePercent; }
    [[nodiscard]] bool waterRemindersEnabled() const { return *m_values.waterRemindersEnabled; }
    [[nodiscard]] qint64 waterIntervalMinutes() const { return *m_values.waterIntervalMinutes; }
    [[nodiscard]] qint64 bubbleDurationSeconds() const { return *m_values.bubbleDurationSeconds; }
    [[nodiscard]] bool automaticActionsEnabled() const { return *m_values.automaticActionsEnabled; }
    [[nodiscard]] qint64 automaticActionIntervalMinutes() const { return *m_values.automaticActionIntervalMinutes; }
    [[nodiscard]] bool automaticRunningEnabled() const { return *m_values.automaticRunningEnabled; }
    [[nodiscard]] AutomaticRunDirectionMode automaticRunDirectionMode() const
    {
        return *m_values.automaticRunDirectionMode;
    }
    [[nodiscard]] double petScale() const { return *m_values.petScale; }
    [[nodiscard]] bool showPetOnLaunch() const { return *m_values.showPetOnLaunch; }
    [[nodiscard]] bool systemNotificationsEnabled() const { return *m_values.systemNotificationsEnabled; }
    [[nodiscard]] bool lowerDistractionMode() const { return *m_values.lowerDistractionMode; }
    [[nodiscard]] AppLanguage language() const { return *m_values.language; }
    [[nodiscard]] const QString &selectedPetID() const { return *m_values.selectedPetID; }
    [[nodiscard]] bool countTimeAwayAsBreak() const { return *m_values.countTimeAwayAsBreak; }
    [[nodiscard]] qint64 awayThresholdMinutes() const { return *m_values.awayThresholdMinutes; }
    [[nodiscard]] bool holdRestRemindersWhileFullscreen() const { return *m_values.holdRestRemindersWhileFullscreen; }

    // Any field by its place in Changes, for code that handles every setting alike.
    template<typename T> [[nodiscard]] const T &value(std::optional<T> Changes::*field) const
    {
        return *(m_values.*field);
    }

    friend bool operator==(const PetPreferences &, const PetPreferences &) = default;

private:
    // Every field present, each inside its range.
    Changes m_values;
};
