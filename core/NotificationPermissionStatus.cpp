/*
 * Translates a permission status into the key of its user-visible text, or into a plain name for
 * diagnostics.
 */
#include "core/NotificationPermissionStatus.h"

LocalizedStrings::Key textKey(NotificationPermissionStatus status)
{
    // Has no default label, so compilers that check enum switches can point out a status added
    // without a text.
    switch (status) {
    case NotificationPermissionStatus::off:
        return LocalizedStrings::Key::notificationOff;
    case NotificationPermissionStatus::requesting:
        return LocalizedStrings::Key::notificationRequesting;
    case NotificationPermissionStatus::enabled:
        return LocalizedStrings::Key::notificationEnabled;
    case NotificationPermissionStatus::denied:
        return LocalizedStrings::Key::notificationDenied;
    case NotificationPermissionStatus::failed:
        return LocalizedStrings::Key::notificationFailed;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it reads
    // as switched off.
    return LocalizedStrings::Key::notificationOff;
}

QString toString(NotificationPermissionStatus status)
{
    switch (status) {
    case NotificationPermissionStatus::off:
        return QStringLiteral("off");
    case NotificationPermissionStatus::requesting:
        return QStringLiteral("requesting");
    case NotificationPermissionStatus::enabled:
        return QStringLiteral("enabled");
    case NotificationPermissionStatus::denied:
        return QStringLiteral("denied");
    case NotificationPermissionStatus::failed:
        return QStringLiteral("failed");
    }
    // Such a value has no name here and gives a null string.
    return {};
}
