#pragma once

#include "core/AppLanguage.h"
#include "core/AutomaticRunDirectionMode.h"
#include "core/PetPreferences.h"

#include <QObject>
#include <QString>

class DefaultsStore;

// The one owner of the current settings. It loads them from the defaults store when built,
// changes them only through the update operations, and after every update writes all of them
// back under their "settings." keys.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    // Reads the settings; writes nothing. The defaults store must outlive this object.
    explicit SettingsStore(DefaultsStore &defaults, QObject *parent = nullptr);

    [[nodiscard]] const PetPreferences &preferences() const { return m_preferences; }

    // Limited to the field's range; announced only when the record really changes.
    void updateReminderInterval(qint64 minutes);
    void updateRestRemindersEnabled(bool enabled);
    void updateRestBlockingEnabled(bool enabled);
    void updateRestBlockingDuration(qint64 seconds);
    void updateRestBlockingScale(qint64 percent);
    void updateWaterRemindersEnabled(bool enabled);
    void updateWaterInterval(qint64 minutes);
    void updateBubbleDuration(qint64 seconds);
    void updateAutomaticActionsEnabled(bool enabled);
    void updateAutomaticActionInterval(qint64 minutes);
    void updateAutomaticRunningEnabled(bool enabled);
    void updateAutomaticRunDirectionMode(AutomaticRunDirectionMode mode);
    void updatePetScale(double scale);

    // Set as given and announced every time, even when the value is unchanged.
    void updateShowPetOnLaunch(bool enabled);
    void updateSystemNotificationsEnabled(bool enabled);
    void updateLowerDistractionMode(bool enabled);
    void updateLanguage(AppLanguage language);
    void updateSelectedPetID(const QString &petID);

signals:
    // Emitted within the update, before the settings are written.
    void preferencesChanged();

private:
    void applyClamped(const PetPreferences::Changes &changes);
    void announceDirectChange();
    void persist();

    DefaultsStore &m_defaults;
    PetPreferences m_preferences;
};
