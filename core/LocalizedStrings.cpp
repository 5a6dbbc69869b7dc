/*
 * Looks up interface texts in a compile-time table with an English and a Chinese column. The
 * constructors settle the language once, so a lookup only has to pick a column. text() uses the
 * key's number directly as the row index, which works because a static_assert checks the row order
 * during the build. Some texts contain %1 or %2; these come back unfilled, for the caller to
 * replace.
 */
#include "core/LocalizedStrings.h"

#include <QStringView>

#include <utility>

namespace {

using Key = LocalizedStrings::Key;

// Views instead of QString let the whole table be constexpr. They point into string literals,
// which live as long as the program, so no row owns its text.
struct Texts
{
    // The lookup never reads this; it is here so that rowsFollowKeyOrder() can compare it with the
    // row's position.
    Key key;
    QStringView english;
    QStringView chinese;
};

// Exact texts: the Chinese column uses full-width punctuation, and the apostrophe in
// "Couldn’t" is the typographic one while "I'm back!" keeps the plain one.
constexpr std::array<Texts, LocalizedStrings::keyCount> kTexts {{
    {Key::settingsTitle, u"Settings", u"设置"},
    {Key::languageLabel, u"Language", u"语言"},
    {Key::petLabel, u"Pet", u"宠物"},
    {Key::showPetMenu, u"Show Pet", u"显示宠物"},
    {Key::hidePetMenu, u"Hide Pet", u"隐藏宠物"},
    {Key::quitMenu, u"Quit", u"退出"},
    {Key::petSectionTitle, u"Pet", u"宠物"},
    {Key::petSizeLabel, u"Size", u"大小"},
    {Key::showPetOnLaunch, u"Show pet on launch", u"启动时显示宠物"},
    {Key::lowerDistractionMode, u"Lower-distraction mode", u"低干扰模式"},
    {Key::resetPetPosition, u"Reset pet position", u"重置宠物位置"},
    {Key::remindersSectionTitle, u"Reminders", u"提醒"},
    {Key::reminderIntervalLabel, u"Rest interval", u"休息间隔"},
    {Key::minuteSuffix, u"min", u"分钟"},
    {Key::systemLanguageOption, u"System", u"跟随系统"},
    {Key::systemNotifications, u"System notifications", u"系统通知"},
    {Key::restReminderBubble, u"Time for a break", u"休息一下吧"},
    {Key::bubbleDurationLabel, u"Bubble duration", u"气泡显示时长"},
    {Key::enableAutomaticActions, u"Enable automatic actions", u"开启自动动作"},
    {Key::automaticActionFrequency, u"Action frequency", u"动作频率"},
    {Key::enableAutomaticRunning, u"Enable automatic running", u"开启自动跑动"},
    {Key::automaticRunDirection, u"Run direction", u"跑动方向"},
    {Key::automaticRunDirectionLeft, u"Left", u"向左"},
    {Key::automaticRunDirectionRight, u"Right", u"向右"},
    {Key::automaticRunDirectionRandom, u"Random", u"随机"},
    {Key::countTimeAwayAsBreak, u"Count time away as a break", u"离开时间算作休息"},
    {Key::awayThresholdLabel, u"Away after", u"离开判定"},
    {Key::holdRestRemindersWhileFullscreen, u"Hold rest reminders while a window is fullscreen",
        u"有窗口全屏时，暂缓休息提醒"},
    {Key::startAtLogin, u"Start Zorblin when I log in", u"登录时启动 Zorblin"},
    {Key::enableRestReminders, u"Enable rest reminders", u"开启休息提醒"},
    {Key::restBlockingEnabled, u"Enlarge pet during rest", u"休息时放大挡屏"},
    {Key::restBlockingDuration, u"Blocking duration", u"挡屏时长"},
    {Key::restBlockingScale, u"Blocking scale", u"挡屏比例"},
    {Key::restBlockingReturnButton, u"I'm back!", u"我回来啦！"},
    {Key::enableWaterReminders, u"Enable water reminders", u"开启喝水提醒"},
    {Key::waterIntervalLabel, u"Water interval", u"喝水间隔"},
    {Key::waterReminderBubble, u"Time to drink water", u"喝点水吧"},
    {Key::snoozeReminderButton, u"Later", u"稍后"},
    {Key::openReminderStatus, u"Open reminder: %1", u"未处理的提醒：%1"},
    {Key::restDueIn, u"Rest in %1", u"%1后休息"},
    {Key::waterDueIn, u"Water in %1", u"%1后喝水"},
    {Key::minutesDuration, u"%1 min", u"%1 分钟"},
    {Key::hoursDuration, u"%1 h", u"%1 小时"},
    {Key::hoursMinutesDuration, u"%1 h %2 min", u"%1 小时 %2 分钟"},
    {Key::pauseRemindersMenu, u"Pause reminders", u"暂停提醒"},
    {Key::pauseThirtyMinutes, u"For 30 minutes", u"30 分钟"},
    {Key::pauseOneHour, u"For 1 hour", u"1 小时"},
    {Key::pauseUntilRestart, u"Until Zorblin restarts", u"直到 Zorblin 重新启动"},
    {Key::remindersPausedUntil, u"Reminders paused until %1", u"提醒已暂停，%1 恢复"},
    {Key::remindersPausedUntilRestart, u"Reminders paused until Zorblin restarts",
        u"提醒已暂停，直到 Zorblin 重新启动"},
    {Key::resumeReminders, u"Resume reminders", u"恢复提醒"},
    {Key::secondsSuffix, u"sec", u"秒"},
    {Key::percentSuffix, u"%", u"%"},
    {Key::behaviorSectionTitle, u"Behavior", u"行为"},
    {Key::notificationOff, u"Notifications off", u"通知已关闭"},
    {Key::notificationRequesting, u"Requesting permission", u"正在请求权限"},
    {Key::notificationEnabled, u"Notifications enabled", u"通知已开启"},
    {Key::notificationDenied, u"Notifications denied", u"通知权限被拒绝"},
    {Key::notificationFailed, u"Notification setup failed", u"通知设置失败"},
    {Key::diskImageCleanupTitle, u"Move Zorblin.dmg to Trash?", u"将 Zorblin.dmg 移到废纸篓？"},
    {Key::diskImageCleanupMessage,
        u"Zorblin has been copied to Applications. You can move the downloaded disk image to Trash now.",
        u"Zorblin 已经复制到“应用程序”。现在可以把下载的磁盘映像移到废纸篓。"},
    {Key::diskImageCleanupMoveToTrash, u"Move to Trash", u"移到废纸篓"},
    {Key::diskImageCleanupKeep, u"Keep", u"保留"},
    {Key::diskImageCleanupFailureTitle, u"Couldn’t move disk image", u"无法移动磁盘映像"},
    {Key::diskImageCleanupFailureMessage, u"Close any installer windows, then move Zorblin.dmg to Trash manually.",
        u"请关闭安装窗口，然后手动将 Zorblin.dmg 移到废纸篓。"},
}};

// Compares each row's key with its index. Swapping the first two rows would put key 1 at index 0
// and stop the build. A forgotten row does too: the rows after it move up, and the unfilled last
// entry has key 0 at an index that is not 0.
constexpr bool rowsFollowKeyOrder()
{
    for (std::size_t index = 0; index < kTexts.size(); ++index) {
        if (static_cast<std::size_t>(kTexts[index].key) != index) {
            return false;
        }
    }
    return true;
}

static_assert(rowsFollowKeyOrder(), "one row per key, in declaration order");

// Expands the indices 0 to keyCount - 1 into one cast each, so the list needs no upkeep when a key
// is added. It relies on the keys being numbered from 0 without gaps, which the assertion above
// has confirmed.
template<std::size_t... Indices>
constexpr std::array<Key, sizeof...(Indices)> makeAllKeys(std::index_sequence<Indices...>)
{
    return {static_cast<Key>(Indices)...};
}

} // namespace

// The initializer is a constant expression, so the array is filled before any dynamic
// initialization runs and other static objects can read it.
const std::array<Key, LocalizedStrings::keyCount> LocalizedStrings::allKeys
    = makeAllKeys(std::make_index_sequence<LocalizedStrings::keyCount> {});

// The desktop's languages are asked for only when they decide.
LocalizedStrings::LocalizedStrings(AppLanguage language)
    : m_language(language == AppLanguage::system ? resolved(language) : language)
{ }

// The list matters only for `system`: with "fr-FR", "zh-TW" it settles on Chinese, while a fixed
// language ignores it.
LocalizedStrings::LocalizedStrings(AppLanguage language, const QStringList &preferredLanguages)
    : m_language(resolved(language, preferredLanguages))
{ }

QString LocalizedStrings::text(Key key) const
{
    // The key must be a declared one, since this index is not range-checked.
    const Texts &texts = kTexts[static_cast<std::size_t>(key)];
    // toString() makes a copy that the caller owns, independent of the table.
    return (m_language == AppLanguage::chinese ? texts.chinese : texts.english).toString();
}
