#include "core/SettingsStore.h"

#include "platform/DefaultsStore.h"

#include <QStringView>

#include <array>
#include <variant>

namespace {

using Changes = PetPreferences::Changes;

// The field a key holds; its type decides the typed read and write. The value used when a key
// is absent, and the range a value is limited to, are those of PetPreferences.
using SettingField = std::variant<std::optional<qint64> Changes::*, std::optional<bool> Changes::*,
    std::optional<double> Changes::*, std::optional<AutomaticRunDirectionMode> Changes::*,
    std::optional<AppLanguage> Changes::*, std::optional<QString> Changes::*>;

struct SettingKey
{
    QStringView key;
    SettingField field;
};

// Every key the settings use, in the order they are read and written.
constexpr std::array kSettingKeys {
    SettingKey {u"settings.reminderIntervalMinutes", &Changes::reminderIntervalMinutes},
    SettingKey {u"settings.restRemindersEnabled", &Changes::restRemindersEnabled},
    SettingKey {u"settings.restBlockingEnabled", &Changes::restBlockingEnabled},
    SettingKey {u"settings.restBlockingDurationSeconds", &Changes::restBlockingDurationSeconds},
    SettingKey {u"settings.restBlockingScalePercent", &Changes::restBlockingScalePercent},
    SettingKey {u"settings.waterRemindersEnabled", &Changes::waterRemindersEnabled},
    SettingKey {u"settings.waterIntervalMinutes", &Changes::waterIntervalMinutes},
    SettingKey {u"settings.bubbleDurationSeconds", &Changes::bubbleDurationSeconds},
    SettingKey {u"settings.automaticActionsEnabled", &Changes::automaticActionsEnabled},
    SettingKey {u"settings.automaticActionIntervalMinutes", &Changes::automaticActionIntervalMinutes},
    SettingKey {u"settings.automaticRunningEnabled", &Changes::automaticRunningEnabled},
    SettingKey {u"settings.automaticRunDirectionMode", &Changes::automaticRunDirectionMode},
    SettingKey {u"settings.petScale", &Changes::petScale},
    SettingKey {u"settings.showPetOnLaunch", &Changes::showPetOnLaunch},
    SettingKey {u"settings.systemNotificationsEnabled", &Changes::systemNotificationsEnabled},
    SettingKey {u"settings.lowerDistractionMode", &Changes::lowerDistractionMode},
    SettingKey {u"settings.language", &Changes::language},
    SettingKey {u"settings.selectedPetID", &Changes::selectedPetID},
};

template<typename... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
// clang 14 does not deduce aggregate template arguments by itself.
template<typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// A present entry always wins, whatever it holds; an absent one, or an enumeration string that
// is not exactly one of its forms, leaves the value to the default.
Changes load(const DefaultsStore &defaults)
{
    Changes loaded;
    for (const SettingKey &setting : kSettingKeys) {
        const QString key = setting.key.toString();
        std::visit(Overloaded {
                       [&](std::optional<qint64> Changes::*field) {
                           if (defaults.hasObjectForKey(key)) {
                               loaded.*field = defaults.integerForKey(key);
                           }
                       },
                       [&](std::optional<bool> Changes::*field) {
                           if (defaults.hasObjectForKey(key)) {
                               loaded.*field = defaults.boolForKey(key);
                           }
                       },
                       [&](std::optional<double> Changes::*field) {
                           if (defaults.hasObjectForKey(key)) {
                               loaded.*field = defaults.doubleForKey(key);
                           }
                       },
                       [&](std::optional<AutomaticRunDirectionMode> Changes::*field) {
                           if (const std::optional<QString> text = defaults.stringForKey(key)) {
                               loaded.*field = automaticRunDirectionModeFrom(*text);
                           }
                       },
                       [&](std::optional<AppLanguage> Changes::*field) {
                           if (const std::optional<QString> text = defaults.stringForKey(key)) {
                               loaded.*field = appLanguageFrom(*text);
                           }
                       },
                       [&](std::optional<QString> Changes::*field) { loaded.*field = defaults.stringForKey(key); },
                   },
            setting.field);
    }
    return loaded;
}

} // namespace

SettingsStore::SettingsStore(DefaultsStore &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_preferences(load(defaults))
{ }

void SettingsStore::updateReminderInterval(qint64 minutes)
{
    applyClamped({.reminderIntervalMinutes = minutes});
}

void SettingsStore::updateRestRemindersEnabled(bool enabled)
{
    applyClamped({.restRemindersEnabled = enabled});
}

void SettingsStore::updateRestBlockingEnabled(bool enabled)
{
    applyClamped({.restBlockingEnabled = enabled});
}

void SettingsStore::updateRestBlockingDuration(qint64 seconds)
{
    applyClamped({.restBlockingDurationSeconds = seconds});
}

void SettingsStore::updateRestBlockingScale(qint64 percent)
{
    applyClamped({.restBlockingScalePercent = percent});
}

void SettingsStore::updateWaterRemindersEnabled(bool enabled)
{
    applyClamped({.waterRemindersEnabled = enabled});
}

void SettingsStore::updateWaterInterval(qint64 minutes)
{
    applyClamped({.waterIntervalMinutes = minutes});
}

void SettingsStore::updateBubbleDuration(qint64 seconds)
{
    applyClamped({.bubbleDurationSeconds = seconds});
}

void SettingsStore::updateAutomaticActionsEnabled(bool enabled)
{
    applyClamped({.automaticActionsEnabled = enabled});
}

void SettingsStore::updateAutomaticActionInterval(qint64 minutes)
{
    applyClamped({.automaticActionIntervalMinutes = minutes});
}

void SettingsStore::updateAutomaticRunningEnabled(bool enabled)
{
    applyClamped({.automaticRunningEnabled = enabled});
}

void SettingsStore::updateAutomaticRunDirectionMode(AutomaticRunDirectionMode mode)
{
    applyClamped({.automaticRunDirectionMode = mode});
}

void SettingsStore::updatePetScale(double scale)
{
    applyClamped({.petScale = scale});
}

void SettingsStore::updateShowPetOnLaunch(bool enabled)
{
    m_preferences.setShowPetOnLaunch(enabled);
    announceDirectChange();
}

void SettingsStore::updateSystemNotificationsEnabled(bool enabled)
{
    m_preferences.setSystemNotificationsEnabled(enabled);
    announceDirectChange();
}

void SettingsStore::updateLowerDistractionMode(bool enabled)
{
    m_preferences.setLowerDistractionMode(enabled);
    announceDirectChange();
}

void SettingsStore::updateLanguage(AppLanguage language)
{
    m_preferences.setLanguage(language);
    announceDirectChange();
}

void SettingsStore::updateSelectedPetID(const QString &petID)
{
    m_preferences.setSelectedPetID(petID);
    announceDirectChange();
}

void SettingsStore::applyClamped(const PetPreferences::Changes &changes)
{
    const PetPreferences updated = m_preferences.replacing(changes);
    const bool changed = updated != m_preferences;
    m_preferences = updated;
    if (changed) {
        emit preferencesChanged();
    }
    persist();
}

void SettingsStore::announceDirectChange()
{
    emit preferencesChanged();
    persist();
}

void SettingsStore::persist()
{
    const Changes current = m_preferences.values();
    m_defaults.performBatch([&] {
        for (const SettingKey &setting : kSettingKeys) {
            const QString key = setting.key.toString();
            std::visit(
                Overloaded {
                    [&](std::optional<qint64> Changes::*field) { m_defaults.setInteger(*(current.*field), key); },
                    [&](std::optional<bool> Changes::*field) { m_defaults.setBool(*(current.*field), key); },
                    [&](std::optional<double> Changes::*field) { m_defaults.setDouble(*(current.*field), key); },
                    [&](std::optional<AutomaticRunDirectionMode> Changes::*field) {
                        m_defaults.setString(toString(*(current.*field)), key);
                    },
                    [&](std::optional<AppLanguage> Changes::*field) {
                        m_defaults.setString(toString(*(current.*field)), key);
                    },
                    [&](std::optional<QString> Changes::*field) { m_defaults.setString(*(current.*field), key); },
                },
                setting.field);
        }
    });
}
