#pragma once

#include "core/AppLanguage.h"
#include "core/AutomaticRunDirectionMode.h"
#include "core/PetPreferences.h"

#include <QObject>
#include <QString>

class DefaultsStore;

// The one owner of the current settings. It loads them from the defaults store when built,
// changes them only through the update operations, and after every update writes all of them
// back under their "settings." keys. The keys, and the type each is stored as, come from
// SettingsSchema.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    // Reads the settings; writes nothing. The defaults store must outlive this object.
    explicit SettingsStore(DefaultsStore &defaults, QObject *parent = nullptr);

    [[nodiscard]] const PetPreferences &preferences() const { return m_preferences; }

    // Each given field limited to its range (SettingsSchema). Announced when the record really
    // changes, and always when a field with a direct update is given; then every setting is
    // written.
    void update(const PetPreferences::Changes &changes);

    // Limited to the field's range; announced only when the record really changes.
    void updateReminderInterval(qint64 minutes) { update({.reminderIntervalMinutes = minutes}); }
    void updateRestRemindersEnabled(bool enabled) { update({.restRemindersEnabled = enabled}); }
    void updateRestBlockingEnabled(bool enabled) { update({.restBlockingEnabled = enabled}); }
    void updateRestBlockingDuration(qint64 seconds) { update({.restBlockingDurationSeconds = seconds}); }
    void updateRestBlockingScale(qint64 percent) { update({.restBlockingScalePercent = percent}); }
    void updateWaterRemindersEnabled(bool enabled) { update({.waterRemindersEnabled = enabled}); }
    void updateWaterInterval(qint64 minutes) { update({.waterIntervalMinutes = minutes}); }
    void updateBubbleDuration(qint64 seconds) { update({.bubbleDurationSeconds = seconds}); }
    void updateAutomaticActionsEnabled(bool enabled) { update({.automaticActionsEnabled = enabled}); }
    void updateAutomaticActionInterval(qint64 minutes) { update({.automaticActionIntervalMinutes = minutes}); }
    void updateAutomaticRunningEnabled(bool enabled) { update({.automaticRunningEnabled = enabled}); }
    void updateAutomaticRunDirectionMode(AutomaticRunDirectionMode mode)
    {
        update({.automaticRunDirectionMode = mode});
    }
    void updatePetScale(double scale) { update({.petScale = scale}); }

    // Set as given and announced every time, even when the value is unchanged.
    void updateShowPetOnLaunch(bool enabled) { update({.showPetOnLaunch = enabled}); }
    void updateSystemNotificationsEnabled(bool enabled) { update({.systemNotificationsEnabled = enabled}); }
    void updateLowerDistractionMode(bool enabled) { update({.lowerDistractionMode = enabled}); }
    void updateLanguage(AppLanguage language) { update({.language = language}); }
    void updateSelectedPetID(const QString &petID) { update({.selectedPetID = petID}); }

signals:
    // Emitted within the update, before the settings are written.
    void preferencesChanged();

private:
    void persist();

    DefaultsStore &m_defaults;
    PetPreferences m_preferences;
};
