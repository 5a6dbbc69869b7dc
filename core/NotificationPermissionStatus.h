#pragma once

#include "core/LocalizedStrings.h"

#include <QHashFunctions>
#include <QString>

#include <array>

// What the Settings window shows about system notifications: switched off, being asked for,
// or the outcome of the last permission request.
enum class NotificationPermissionStatus
{
    off,
    requesting,
    enabled,
    denied,
    failed,
};

inline constexpr std::array kAllNotificationPermissionStatuses = {
    NotificationPermissionStatus::off,
    NotificationPermissionStatus::requesting,
    NotificationPermissionStatus::enabled,
    NotificationPermissionStatus::denied,
    NotificationPermissionStatus::failed,
};

// The text of the Settings window's notification status line for `status`.
[[nodiscard]] LocalizedStrings::Key textKey(NotificationPermissionStatus status);

// The case name, for diagnostics and readable test output; never shown to the user.
[[nodiscard]] QString toString(NotificationPermissionStatus status);

[[nodiscard]] inline size_t qHash(NotificationPermissionStatus status, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(status), seed);
}
