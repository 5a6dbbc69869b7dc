/*
 * Maps a fixed set of text keys to wording in one of two languages. The settled language is a
 * value's whole state, so values are cheap to copy and compare. A caller builds one from its
 * language setting and then asks text() for each key it shows. The key count, the array of keys
 * and the hash let other code walk the set or use keys in Qt containers.
 */
#pragma once

#include "core/AppLanguage.h"

#include <QHashFunctions>
#include <QString>

#include <array>

// Every user-visible text in English and Simplified Chinese, compiled in. A value settles its
// language when it is built, so following the system never changes a value already made.
class LocalizedStrings
{
public:
    // Values follow from position, starting at 0, so inserting a key renumbers those after it.
    enum class Key
    {
        settingsTitle,
        languageLabel,
        petLabel,
        showPetMenu,
        hidePetMenu,
        quitMenu,
        petSectionTitle,
        petSizeLabel,
        showPetOnLaunch,
        lowerDistractionMode,
        resetPetPosition,
        remindersSectionTitle,
        reminderIntervalLabel,
        minuteSuffix,
        systemLanguageOption,
        systemNotifications,
        restReminderBubble,
        bubbleDurationLabel,
        enableAutomaticActions,
        automaticActionFrequency,
        enableAutomaticRunning,
        automaticRunDirection,
        automaticRunDirectionLeft,
        automaticRunDirectionRight,
        automaticRunDirectionRandom,
        countTimeAwayAsBreak,
        awayThresholdLabel,
        holdRestRemindersWhileFullscreen,
        startAtLogin,
        enableRestReminders,
        restBlockingEnabled,
        restBlockingDuration,
        restBlockingScale,
        restBlockingReturnButton,
        enableWaterReminders,
        waterIntervalLabel,
        waterReminderBubble,
        snoozeReminderButton,
        openReminderStatus,
        restDueIn,
        waterDueIn,
        minutesDuration,
        hoursDuration,
        hoursMinutesDuration,
        pauseRemindersMenu,
        pauseThirtyMinutes,
        pauseOneHour,
        pauseUntilRestart,
        remindersPausedUntil,
        remindersPausedUntilRestart,
        resumeReminders,
        secondsSuffix,
        percentSuffix,
        behaviorSectionTitle,
        notificationOff,
        notificationRequesting,
        notificationEnabled,
        notificationDenied,
        notificationFailed,
        diskImageCleanupTitle,
        diskImageCleanupMessage,
        diskImageCleanupMoveToTrash,
        diskImageCleanupKeep,
        diskImageCleanupFailureTitle,
        diskImageCleanupFailureMessage,
    };

    // Taken from the last enumerator: its value is 64, so there are 65 keys. A key added below it
    // must be named here instead, or the count and the size of allKeys fall short.
    static constexpr std::size_t keyCount = static_cast<std::size_t>(Key::diskImageCleanupFailureMessage) + 1;

    // Every key, in declaration order.
    static const std::array<Key, keyCount> allKeys;

    // Resolves `system` against the desktop's preferred languages as they are now.
    explicit LocalizedStrings(AppLanguage language);
    // The caller supplies the preferred languages here, so the desktop's own list need not be
    // consulted.
    LocalizedStrings(AppLanguage language, const QStringList &preferredLanguages);

    // Always `chinese` or `english`.
    [[nodiscard]] AppLanguage language() const { return m_language; }

    [[nodiscard]] QString text(Key key) const;

    // Compares the settled language alone: a value built from `system` that settled on English
    // equals one built from `english`.
    friend bool operator==(const LocalizedStrings &, const LocalizedStrings &) = default;

private:
    AppLanguage m_language;
};

// The cast to int selects Qt's integer overload; passing the key itself would call this function
// again without end.
[[nodiscard]] inline size_t qHash(LocalizedStrings::Key key, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(key), seed);
}
