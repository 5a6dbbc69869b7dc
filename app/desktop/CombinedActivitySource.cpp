/*
 * Chooses the activity sources that fit the desktop and answers for them as one. desktopOf
 * classifies the environment and forThisDesktop turns that into a list whose order is the ranking.
 * Idle time and fullscreen state come from the first source able to tell them, while the lock and
 * sleep answers are gathered across the list. The idle source is looked up anew on each call, so
 * when one stops being able to tell, the next takes over.
 */
#include "app/desktop/CombinedActivitySource.h"

#include "app/desktop/DbusActivitySource.h"
#include "app/desktop/LogindActivitySource.h"
#include "app/desktop/X11ActivitySource.h"

#include <QDBusConnection>

#include <utility>

CombinedActivitySource::Desktop CombinedActivitySource::desktopOf(const QProcessEnvironment &environment)
{
    const QString sessionType = environment.value(QStringLiteral("XDG_SESSION_TYPE")).trimmed().toLower();
    // WAYLAND_DISPLAY counts only when no session type is given. Any type other than wayland, such
    // as tty, is treated as X11.
    const bool wayland = sessionType.isEmpty() ? !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
                                               : sessionType == QLatin1String("wayland");
    if (!wayland) {
        return Desktop::x11;
    }
    // The variable is a list: "ubuntu:GNOME" gives two names, and the second one matches.
    const QStringList desktops
        = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        if (desktop.trimmed().compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) {
            return Desktop::gnomeWayland;
        }
    }
    return Desktop::otherWayland;
}

std::unique_ptr<CombinedActivitySource> CombinedActivitySource::forThisDesktop()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const Desktop desktop = desktopOf(environment);
    const QDBusConnection session = QDBusConnection::sessionBus();
    std::vector<std::unique_ptr<ActivitySource>> sources;
    if (desktop == Desktop::gnomeWayland) {
        sources.push_back(DbusActivitySource::mutterIdleMonitor(session));
    }
    // On X11 the X server knows the idle time best; under Wayland it sees only XWayland's
    // windows, which still tells whether the active one is fullscreen.
    if (desktop == Desktop::otherWayland) {
        sources.push_back(DbusActivitySource::freedesktopScreenSaver(session, true));
    }
    // Without a usable X11 source the list simply goes without one.
    if (auto x11 = X11ActivitySource::forApplication()) {
        sources.push_back(std::move(x11));
    }
    if (desktop != Desktop::otherWayland) {
        // Added for its lock state alone; false leaves it without an idle time method, so it
        // cannot become the idle source.
        sources.push_back(DbusActivitySource::freedesktopScreenSaver(session, false));
    }
    sources.push_back(DbusActivitySource::gnomeScreenSaver(session));
    sources.push_back(std::make_unique<LogindActivitySource>(
        QDBusConnection::systemBus(), environment.value(QStringLiteral("XDG_SESSION_ID"))));
    return std::make_unique<CombinedActivitySource>(std::move(sources));
}

CombinedActivitySource::CombinedActivitySource(std::vector<std::unique_ptr<ActivitySource>> sources)
    : m_sources(std::move(sources))
{ }

// The returned pointer is borrowed from m_sources; null means that no source can tell the idle
// time.
ActivitySource *CombinedActivitySource::idleTimeSource() const
{
    for (const auto &source : m_sources) {
        if (source->canTellIdleTime()) {
            return source.get();
        }
    }
    return nullptr;
}

void CombinedActivitySource::requestIdleTime()
{
    if (ActivitySource *source = idleTimeSource()) {
        source->requestIdleTime();
    }
}

std::optional<double> CombinedActivitySource::takeIdleSeconds()
{
    // This is the source ranking first now, which after a change need not be the one
    // requestIdleTime asked.
    ActivitySource *source = idleTimeSource();
    return source != nullptr ? source->takeIdleSeconds() : std::nullopt;
}

bool CombinedActivitySource::canTellIdleTime() const
{
    return idleTimeSource() != nullptr;
}

std::optional<bool> CombinedActivitySource::isLocked() const
{
    std::optional<bool> locked;
    for (const auto &source : m_sources) {
        const std::optional<bool> said = source->isLocked();
        // An absent answer compares unequal to true. A false cannot end the search, since a later
        // source may say true: absent, false, true gives true, while absent, false gives false.
        if (said == true) {
            return true;
        }
        if (said) {
            locked = false;
        }
    }
    return locked;
}

bool CombinedActivitySource::isPreparingForSleep() const
{
    for (const auto &source : m_sources) {
        if (source->isPreparingForSleep()) {
            return true;
        }
    }
    return false;
}

std::optional<bool> CombinedActivitySource::isActiveWindowFullscreen()
{
    for (const auto &source : m_sources) {
        // A plain false is an answer too and ends the search, which spares the later sources a
        // round trip.
        if (const std::optional<bool> fullscreen = source->isActiveWindowFullscreen()) {
            return fullscreen;
        }
    }
    return std::nullopt;
}
