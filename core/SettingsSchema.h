#pragma once

#include "core/AppLanguage.h"
#include "core/AutomaticRunDirectionMode.h"
#include "core/PetPreferences.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <variant>

// Every setting in one table: the key it is stored under, the field of PetPreferences it fills,
// its default and range, and how the settings store announces an update of it. The record's
// defaults and limits, the store's loading and saving and the Settings form's ranges all come
// from here, so that a setting is spelt once.
class SettingsSchema
{
public:
    using Changes = PetPreferences::Changes;

    // A clamped update is announced only when the record changes; a direct one every time.
    enum class Update
    {
        clamped,
        direct
    };

    // A whole number, stored as an integer and limited to its range.
    struct IntegerSetting
    {
        static constexpr Update update = Update::clamped;

        QStringView key;
        std::optional<qint64> Changes::*field;
        qint64 defaultValue;
        PetPreferenceRange<qint64> range;

        [[nodiscard]] constexpr qint64 valueFrom(std::optional<qint64> given) const
        {
            return range.clamped(given.value_or(defaultValue));
        }
    };

    // A floating-point number, limited to its range and never rounded.
    struct NumberSetting
    {
        static constexpr Update update = Update::clamped;

        QStringView key;
        std::optional<double> Changes::*field;
        double defaultValue;
        PetPreferenceRange<double> range;

        // Not a number lies in no range and would make a record unequal to itself, so it means
        // the default.
        [[nodiscard]] double valueFrom(std::optional<double> given) const
        {
            const double value = given.value_or(defaultValue);
            return std::isnan(value) ? defaultValue : range.clamped(value);
        }
    };

    struct FlagSetting
    {
        QStringView key;
        std::optional<bool> Changes::*field;
        bool defaultValue;
        Update update;

        [[nodiscard]] constexpr bool valueFrom(std::optional<bool> given) const { return given.value_or(defaultValue); }
    };

    // An enumeration, stored as its string form; `parse` accepts exactly those forms.
    template<typename Enum> struct ChoiceSetting
    {
        QStringView key;
        std::optional<Enum> Changes::*field;
        Enum defaultValue;
        Update update;
        std::optional<Enum> (*parse)(QStringView);

        [[nodiscard]] constexpr Enum valueFrom(std::optional<Enum> given) const { return given.value_or(defaultValue); }
    };

    // Text kept exactly as given.
    struct TextSetting
    {
        QStringView key;
        std::optional<QString> Changes::*field;
        QStringView defaultValue;
        Update update;

        [[nodiscard]] QString valueFrom(const std::optional<QString> &given) const
        {
            return given ? *given : defaultValue.toString();
        }
    };

    using Setting = std::variant<IntegerSetting, NumberSetting, FlagSetting, ChoiceSetting<AutomaticRunDirectionMode>,
        ChoiceSetting<AppLanguage>, TextSetting>;

    // Every setting, in the order the store reads and writes them. Each field of the record has
    // exactly one row; the key is "settings." and the field's name.
    [[nodiscard]] static constexpr auto settings()
    {
        using Direction = ChoiceSetting<AutomaticRunDirectionMode>;
        using Language = ChoiceSetting<AppLanguage>;
        constexpr Update clamped = Update::clamped;
        constexpr Update direct = Update::direct;
        return std::to_array<Setting>({
            IntegerSetting {u"settings.reminderIntervalMinutes", &Changes::reminderIntervalMinutes, 45, {1, 240}},
            FlagSetting {u"settings.restRemindersEnabled", &Changes::restRemindersEnabled, true, clamped},
            FlagSetting {u"settings.restBlockingEnabled", &Changes::restBlockingEnabled, true, clamped},
            IntegerSetting {
                u"settings.restBlockingDurationSeconds", &Changes::restBlockingDurationSeconds, 15, {1, 300}},
            IntegerSetting {u"settings.restBlockingScalePercent", &Changes::restBlockingScalePercent, 40, {10, 90}},
            FlagSetting {u"settings.waterRemindersEnabled", &Changes::waterRemindersEnabled, true, clamped},
            IntegerSetting {u"settings.waterIntervalMinutes", &Changes::waterIntervalMinutes, 90, {1, 480}},
            IntegerSetting {u"settings.bubbleDurationSeconds", &Changes::bubbleDurationSeconds, 6, {1, 60}},
            FlagSetting {u"settings.automaticActionsEnabled", &Changes::automaticActionsEnabled, true, clamped},
            IntegerSetting {
                u"settings.automaticActionIntervalMinutes", &Changes::automaticActionIntervalMinutes, 8, {1, 120}},
            FlagSetting {u"settings.automaticRunningEnabled", &Changes::automaticRunningEnabled, false, clamped},
            Direction {u"settings.automaticRunDirectionMode", &Changes::automaticRunDirectionMode,
                AutomaticRunDirectionMode::random, clamped, automaticRunDirectionModeFrom},
            NumberSetting {u"settings.petScale", &Changes::petScale, 1.0, {0.5, 3.0}},
            FlagSetting {u"settings.showPetOnLaunch", &Changes::showPetOnLaunch, true, direct},
            FlagSetting {u"settings.systemNotificationsEnabled", &Changes::systemNotificationsEnabled, false, direct},
            FlagSetting {u"settings.lowerDistractionMode", &Changes::lowerDistractionMode, false, direct},
            Language {u"settings.language", &Changes::language, AppLanguage::system, direct, appLanguageFrom},
            TextSetting {
                u"settings.selectedPetID", &Changes::selectedPetID, PetPreferences::defaultSelectedPetID, direct},
            FlagSetting {u"settings.countTimeAwayAsBreak", &Changes::countTimeAwayAsBreak, true, clamped},
            IntegerSetting {u"settings.awayThresholdMinutes", &Changes::awayThresholdMinutes, 5, {1, 60}},
            FlagSetting {u"settings.holdRestRemindersWhileFullscreen", &Changes::holdRestRemindersWhileFullscreen, true,
                clamped},
        });
    }

    // The range of a bounded field. Meant for constant expressions, where a field without a row
    // stops the build.
    [[nodiscard]] static constexpr PetPreferenceRange<qint64> range(std::optional<qint64> Changes::*field);
    [[nodiscard]] static constexpr PetPreferenceRange<double> range(std::optional<double> Changes::*field);

private:
    template<typename Row, typename Value> static constexpr Row find(std::optional<Value> Changes::*field);
};

// Defined after the class, so that clang 14 sees the whole of `find` when it evaluates `range`.
template<typename Row, typename Value> constexpr Row SettingsSchema::find(std::optional<Value> Changes::*field)
{
    for (const Setting &setting : settings()) {
        if (const Row *row = std::get_if<Row>(&setting); row && row->field == field) {
            return *row;
        }
    }
    throw std::logic_error("a field of PetPreferences has no settings row");
}

constexpr PetPreferenceRange<qint64> SettingsSchema::range(std::optional<qint64> Changes::*field)
{
    return find<IntegerSetting>(field).range;
}

constexpr PetPreferenceRange<double> SettingsSchema::range(std::optional<double> Changes::*field)
{
    return find<NumberSetting>(field).range;
}
