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
// fields lie inside their ranges: out-of-range values are limited, never rejected.
class PetPreferences
{
public:
    // One optional value per field, in field order, for building and copying with changes:
    // `PetPreferences({.petScale = 1.5})`, `prefs.replacing({.reminderIntervalMinutes = 30})`.
    // An absent value means the default when building, and the receiver's value when replacing.
    // The explicit empty initialisers let a call site name only the fields it changes.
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

        friend bool operator==(const Changes &, const Changes &) = default;
    };

    // The identifier of the built-in pet.
    static constexpr QStringView defaultSelectedPetID = u"viza";

    static constexpr PetPreferenceRange<qint64> reminderIntervalMinutesRange {1, 240};
    static constexpr PetPreferenceRange<qint64> restBlockingDurationSecondsRange {1, 300};
    static constexpr PetPreferenceRange<qint64> restBlockingScalePercentRange {10, 90};
    static constexpr PetPreferenceRange<qint64> waterIntervalMinutesRange {1, 480};
    static constexpr PetPreferenceRange<qint64> bubbleDurationSecondsRange {1, 60};
    static constexpr PetPreferenceRange<qint64> automaticActionIntervalMinutesRange {1, 120};
    static constexpr PetPreferenceRange<double> petScaleRange {0.5, 3.0};

    // The default settings.
    PetPreferences();
    // The defaults, with each given value in place of its default, limited to its range.
    explicit PetPreferences(const Changes &values);

    // A normalised copy with each given value in place of the receiver's.
    [[nodiscard]] PetPreferences replacing(const Changes &changes) const;

    // Every field as a present value, in field order.
    [[nodiscard]] Changes values() const;

    [[nodiscard]] qint64 reminderIntervalMinutes() const { return m_reminderIntervalMinutes; }
    [[nodiscard]] bool restRemindersEnabled() const { return m_restRemindersEnabled; }
    [[nodiscard]] bool restBlockingEnabled() const { return m_restBlockingEnabled; }
    [[nodiscard]] qint64 restBlockingDurationSeconds() const { return m_restBlockingDurationSeconds; }
    [[nodiscard]] qint64 restBlockingScalePercent() const { return m_restBlockingScalePercent; }
    [[nodiscard]] bool waterRemindersEnabled() const { return m_waterRemindersEnabled; }
    [[nodiscard]] qint64 waterIntervalMinutes() const { return m_waterIntervalMinutes; }
    [[nodiscard]] qint64 bubbleDurationSeconds() const { return m_bubbleDurationSeconds; }
    [[nodiscard]] bool automaticActionsEnabled() const { return m_automaticActionsEnabled; }
    [[nodiscard]] qint64 automaticActionIntervalMinutes() const { return m_automaticActionIntervalMinutes; }
    [[nodiscard]] bool automaticRunningEnabled() const { return m_automaticRunningEnabled; }
    [[nodiscard]] AutomaticRunDirectionMode automaticRunDirectionMode() const { return m_automaticRunDirectionMode; }
    [[nodiscard]] double petScale() const { return m_petScale; }
    [[nodiscard]] bool showPetOnLaunch() const { return m_showPetOnLaunch; }
    [[nodiscard]] bool systemNotificationsEnabled() const { return m_systemNotificationsEnabled; }
    [[nodiscard]] bool lowerDistractionMode() const { return m_lowerDistractionMode; }
    [[nodiscard]] AppLanguage language() const { return m_language; }
    [[nodiscard]] const QString &selectedPetID() const { return m_selectedPetID; }

    // Direct writes exist only for the fields that have nothing to normalise, so no record can
    // hold a number outside its range.
    void setRestRemindersEnabled(bool enabled) { m_restRemindersEnabled = enabled; }
    void setRestBlockingEnabled(bool enabled) { m_restBlockingEnabled = enabled; }
    void setWaterRemindersEnabled(bool enabled) { m_waterRemindersEnabled = enabled; }
    void setAutomaticActionsEnabled(bool enabled) { m_automaticActionsEnabled = enabled; }
    void setAutomaticRunningEnabled(bool enabled) { m_automaticRunningEnabled = enabled; }
    void setAutomaticRunDirectionMode(AutomaticRunDirectionMode mode) { m_automaticRunDirectionMode = mode; }
    void setShowPetOnLaunch(bool enabled) { m_showPetOnLaunch = enabled; }
    void setSystemNotificationsEnabled(bool enabled) { m_systemNotificationsEnabled = enabled; }
    void setLowerDistractionMode(bool enabled) { m_lowerDistractionMode = enabled; }
    void setLanguage(AppLanguage language) { m_language = language; }
    void setSelectedPetID(const QString &petID) { m_selectedPetID = petID; }

    friend bool operator==(const PetPreferences &, const PetPreferences &) = default;

private:
    qint64 m_reminderIntervalMinutes = 45;
    bool m_restRemindersEnabled = true;
    bool m_restBlockingEnabled = true;
    qint64 m_restBlockingDurationSeconds = 15;
    qint64 m_restBlockingScalePercent = 40;
    bool m_waterRemindersEnabled = true;
    qint64 m_waterIntervalMinutes = 90;
    qint64 m_bubbleDurationSeconds = 6;
    bool m_automaticActionsEnabled = true;
    qint64 m_automaticActionIntervalMinutes = 8;
    bool m_automaticRunningEnabled = false;
    AutomaticRunDirectionMode m_automaticRunDirectionMode = AutomaticRunDirectionMode::random;
    double m_petScale = 1.0;
    bool m_showPetOnLaunch = true;
    bool m_systemNotificationsEnabled = false;
    bool m_lowerDistractionMode = false;
    AppLanguage m_language = AppLanguage::system;
    QString m_selectedPetID = defaultSelectedPetID.toString();
};
