/*
 * Reduces the reminder inputs to what is worth telling, by precedence: a pause hides everything
 * else, an open reminder hides the countdowns, and otherwise each known time becomes whole
 * minutes.
 */
#include "core/ReminderStatus.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSecondsPerMinute = 60.0;
constexpr double kMillisecondsPerSecond = 1000.0;
// Beyond any interval the settings allow; keeps the conversion to an integer defined.
constexpr double kLongestMinutes = 1.0e9;

QTime localTimeToTheMinute(double secondsSinceEpoch)
{
    const QTime time
        = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(secondsSinceEpoch * kMillisecondsPerSecond)))
              .time();
    // Dropping the seconds makes 14:05:10 and 14:05:59 compare equal.
    return QTime(time.hour(), time.minute());
}

} // namespace

std::int64_t ReminderStatus::minutesUntil(double now, double at)
{
    const double minutes = std::ceil((at - now) / kSecondsPerMinute);
    // The negated test also catches NaN, which a plain "less than 1" would let through to the
    // cast. 61 seconds ahead gives 2; 30 seconds overdue gives 1.
    if (!(minutes >= 1.0)) {
        return 1;
    }
    // The limit must come before the cast, since converting an oversized double to an integer is
    // undefined.
    return static_cast<std::int64_t>(std::min(minutes, kLongestMinutes));
}

ReminderStatus ReminderStatus::from(const Inputs &inputs)
{
    ReminderStatus status;
    if (inputs.paused) {
        // Nothing comes while paused, so the pause is all there is to tell.
        status.pause = inputs.resumesAt ? Pause::timed : Pause::untilRestart;
        if (inputs.resumesAt) {
            status.resumesAt = localTimeToTheMinute(*inputs.resumesAt);
        }
        return status;
    }
    if (inputs.openReminder) {
        status.openReminder = inputs.openReminder;
        return status;
    }
    if (inputs.nextRestAt) {
        status.restInMinutes = minutesUntil(inputs.now, *inputs.nextRestAt);
    }
    if (inputs.nextWaterAt) {
        status.waterInMinutes = minutesUntil(inputs.now, *inputs.nextWaterAt);
    }
    return status;
}
