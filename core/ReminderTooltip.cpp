/*
 * Turns a ReminderStatus into one line of localized text. text() checks for a pause first, then an
 * open reminder, then joins the countdowns, whose lengths duration() words. With no countdown to
 * show, the program name stands alone.
 */
#include "core/ReminderTooltip.h"

#include <QStringList>

namespace {

using Key = LocalizedStrings::Key;

constexpr std::int64_t kMinutesPerHour = 60;
// The same in both languages.
const QString kSeparator = QStringLiteral(" \u00B7 ");
const QString kProgramName = QStringLiteral("Zorblin");
const QString kClockFormat = QStringLiteral("HH:mm");

} // namespace

QString ReminderTooltip::duration(std::int64_t minutes, const LocalizedStrings &strings)
{
    if (minutes < kMinutesPerHour) {
        return strings.text(Key::minutesDuration).arg(minutes);
    }
    // 90 minutes splits into 1 hour and 30 minutes; 120 leaves no rest and takes the hours-only
    // wording.
    const std::int64_t hours = minutes / kMinutesPerHour;
    const std::int64_t rest = minutes % kMinutesPerHour;
    if (rest == 0) {
        return strings.text(Key::hoursDuration).arg(hours);
    }
    // Each arg() fills the lowest-numbered place marker left, so hours must be passed before the
    // rest.
    return strings.text(Key::hoursMinutesDuration).arg(hours).arg(rest);
}

QString ReminderTooltip::openReminderText(ReminderKind kind, const LocalizedStrings &strings)
{
    const Key bubble = kind == ReminderKind::water ? Key::waterReminderBubble : Key::restReminderBubble;
    // The bubble's own wording is looked up first, then set into the surrounding status sentence.
    return strings.text(Key::openReminderStatus).arg(strings.text(bubble));
}

QString ReminderTooltip::pauseText(const ReminderStatus &status, const LocalizedStrings &strings)
{
    switch (status.pause) {
    case ReminderStatus::Pause::none:
        return {};
    case ReminderStatus::Pause::timed:
        return strings.text(Key::remindersPausedUntil).arg(status.resumesAt.toString(kClockFormat));
    case ReminderStatus::Pause::untilRestart:
        return strings.text(Key::remindersPausedUntilRestart);
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return {};
}

QString ReminderTooltip::text(const ReminderStatus &status, const LocalizedStrings &strings)
{
    if (status.pause != ReminderStatus::Pause::none) {
        return pauseText(status, strings);
    }
    if (status.openReminder) {
        return openReminderText(*status.openReminder, strings);
    }
    QStringList parts;
    if (status.restInMinutes) {
        parts.append(strings.text(Key::restDueIn).arg(duration(*status.restInMinutes, strings)));
    }
    if (status.waterInMinutes) {
        parts.append(strings.text(Key::waterDueIn).arg(duration(*status.waterInMinutes, strings)));
    }
    // join() adds the separator only between parts, so a single countdown stands without one.
    return parts.isEmpty() ? kProgramName : parts.join(kSeparator);
}
