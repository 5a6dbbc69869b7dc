#pragma once

#include "core/NotificationPermissionStatus.h"

#include <array>

// What the notification status line reads for each status, in both languages, as a user sees it.
struct NotificationStatusText
{
    NotificationPermissionStatus status;
    const char *english;
    const char *chinese;
};

inline constexpr std::array kNotificationStatusTexts = {
    NotificationStatusText {NotificationPermissionStatus::off, "Notifications off", "通知已关闭"},
    NotificationStatusText {NotificationPermissionStatus::requesting, "Requesting permission", "正在请求权限"},
    NotificationStatusText {NotificationPermissionStatus::enabled, "Notifications enabled", "通知已开启"},
    NotificationStatusText {NotificationPermissionStatus::denied, "Notifications denied", "通知权限被拒绝"},
    NotificationStatusText {NotificationPermissionStatus::failed, "Notification setup failed", "通知设置失败"},
};
