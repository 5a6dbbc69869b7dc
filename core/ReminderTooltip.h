#pragma once

#include "core/LocalizedStrings.h"
#include "core/ReminderKind.h"
#include "core/ReminderStatus.h"

#include <QString>

#include <cstdint>

// The words for a reminder status: the tray's tooltip and the status lines of its menu.
class ReminderTooltip
{
public:
    // "Rest in 23 min · Water in 8 min", the open reminder or the pause; "Zorblin" when there
    // is nothing to tell.
    [[nodiscard]] static QString text(const ReminderStatus &status, const LocalizedStrings &strings);
    // "Open reminder: Time for a break".
    [[nodiscard]] static QString openReminderText(ReminderKind kind, const LocalizedStrings &strings);
    // "Reminders paused until 15:40"; empty while not paused.
    [[nodiscard]] static QString pauseText(const ReminderStatus &status, const LocalizedStrings &strings);
    // "45 min", "2 h", "1 h 20 min".
    [[nodiscard]] static QString duration(std::int64_t minutes, const LocalizedStrings &strings);
};
