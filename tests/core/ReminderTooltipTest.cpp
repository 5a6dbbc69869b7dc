/*
 * Turns plain times into a ReminderStatus and checks the tooltip worded from it in English and
 * Chinese. ReminderStatus::from() reduces the inputs to whole minutes, an open reminder or a
 * pause, and ReminderTooltip::text() puts that result into words. An open reminder or a pause
 * takes the place of the countdowns. The second test compares statuses directly, to show that they
 * stay equal while the text would read the same.
 */
#include "core/ReminderTooltip.h"

#include "core/ReminderStatus.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace Qt::Literals::StringLiterals;
using Pause = ReminderStatus::Pause;

// 15:10:20 local time on a day far from any daylight-saving change.
double localAfternoon()
{
    // Built from local time because the expected texts show the time of day: half an hour after
    // 15:10:20 must read 15:40 in whatever time zone the test runs.
    return static_cast<double>(QDateTime(QDate(2024, 5, 6), QTime(15, 10, 20)).toSecsSinceEpoch());
}

struct TooltipCase
{
    const char *name;
    ReminderStatus::Inputs inputs;
    QString english;
    QString chinese;
};

} // namespace

TEST(ReminderTooltip, SaysWhatComesNextInBothLanguages)
{
    const double now = localAfternoon();
    // Times not named in a row keep their default, and a reminder without a next time is left out
    // of the text. Minutes round up, so 22 * 60 + 1 seconds read as 23 min, and half a second as 1
    // min. A time already past, such as 90 seconds ago, also reads as 1 min, not as zero or less.
    // Full hours drop the minutes: 120 min is "2 h", 80 min is "1 h 20 min".
    const TooltipCase cases[] = {
        {"both counting", {.now = now, .nextRestAt = now + 23 * 60, .nextWaterAt = now + 8 * 60},
            u"Rest in 23 min \u00B7 Water in 8 min"_s, u"23 分钟后休息 \u00B7 8 分钟后喝水"_s},
        {"part minutes round up", {.now = now, .nextRestAt = now + 22 * 60 + 1, .nextWaterAt = now + 0.5},
            u"Rest in 23 min \u00B7 Water in 1 min"_s, u"23 分钟后休息 \u00B7 1 分钟后喝水"_s},
        {"due but held back", {.now = now, .nextRestAt = now - 90}, u"Rest in 1 min"_s, u"1 分钟后休息"_s},
        {"water only", {.now = now, .nextWaterAt = now + 30 * 60}, u"Water in 30 min"_s, u"30 分钟后喝水"_s},
        {"hours", {.now = now, .nextRestAt = now + 120 * 60, .nextWaterAt = now + 80 * 60},
            u"Rest in 2 h \u00B7 Water in 1 h 20 min"_s, u"2 小时后休息 \u00B7 1 小时 20 分钟后喝水"_s},
        {"nothing on", {.now = now}, u"Zorblin"_s, u"Zorblin"_s},
        {"rest open", {.now = now, .openReminder = ReminderKind::rest, .nextRestAt = now - 10, .nextWaterAt = now + 60},
            u"Open reminder: Time for a break"_s, u"未处理的提醒\uFF1A休息一下吧"_s},
        {"water open", {.now = now, .openReminder = ReminderKind::water, .nextRestAt = now + 600},
            u"Open reminder: Time to drink water"_s, u"未处理的提醒\uFF1A喝点水吧"_s},
        {"paused for half an hour", {.now = now, .paused = true, .resumesAt = now + 1800, .nextRestAt = now + 600},
            u"Reminders paused until 15:40"_s, u"提醒已暂停\uFF0C15:40 恢复"_s},
        {"paused until restart", {.now = now, .paused = true, .nextWaterAt = now + 600},
            u"Reminders paused until Zorblin restarts"_s, u"提醒已暂停\uFF0C直到 Zorblin 重新启动"_s},
    };
    for (const TooltipCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One status serves both languages; only the LocalizedStrings passed to text() differ.
        const ReminderStatus status = ReminderStatus::from(c.inputs);
        EXPECT_EQ(ReminderTooltip::text(status, LocalizedStrings(AppLanguage::english)).toStdU16String(),
            c.english.toStdU16String());
        EXPECT_EQ(ReminderTooltip::text(status, LocalizedStrings(AppLanguage::chinese)).toStdU16String(),
            c.chinese.toStdU16String());
    }
}

TEST(ReminderTooltip, TheStatusChangesOnlyWhenTheMinuteFigureDoes)
{
    const double now = localAfternoon();
    const auto statusAt = [&](double seconds) {
        return ReminderStatus::from({.now = now + seconds, .nextRestAt = now + 45 * 60, .nextWaterAt = now + 600});
    };
    // 10:00 and 9:01 before the water reminder both read "10 min"; 9:00 reads "9 min".
    EXPECT_EQ(statusAt(0), statusAt(59));
    EXPECT_NE(statusAt(59), statusAt(60));
    EXPECT_EQ(statusAt(60).waterInMinutes, 9);
    // 45 * 60 - 60 = 2640 s is exactly 44 min, so nothing is rounded up.
    EXPECT_EQ(statusAt(60).restInMinutes, 44);
    // A pause reads the same whatever the schedulers do meanwhile.
    const auto pausedAt = [&](double seconds) {
        // nextRestAt moves along with now and a countdown would be due at each moment, but the
        // pause keeps it out of the status.
        return ReminderStatus::from(
            {.now = now + seconds, .paused = true, .resumesAt = now + 1800, .nextRestAt = now + seconds});
    };
    EXPECT_EQ(pausedAt(0), pausedAt(900));
    EXPECT_EQ(pausedAt(0).pause, Pause::timed);
    // The end falls on 15:40:20, and the status drops the seconds. Keeping them would make this
    // comparison fail.
    EXPECT_EQ(pausedAt(0).resumesAt, QTime(15, 40));
}
