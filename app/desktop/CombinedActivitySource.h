#pragma once

#include "app/desktop/ActivitySource.h"

#include <QProcessEnvironment>

#include <memory>
#include <vector>

// Several sources as one. The idle time comes from the first source, in the given order, that
// can tell it, so a desktop service stands before the X server's view through XWayland; the
// session is locked when any source says so, and unknown when none knows.
class CombinedActivitySource : public ActivitySource
{
public:
    enum class Desktop
    {
        x11,
        gnomeWayland,
        otherWayland,
    };

    // From XDG_SESSION_TYPE (or WAYLAND_DISPLAY when it is unset) and XDG_CURRENT_DESKTOP.
    [[nodiscard]] static Desktop desktopOf(const QProcessEnvironment &environment);
    // The sources of the desktop this program runs on: session bus, system bus, X server.
    [[nodiscard]] static std::unique_ptr<CombinedActivitySource> forThisDesktop();

    explicit CombinedActivitySource(std::vector<std::unique_ptr<ActivitySource>> sources);

    void requestIdleTime() override;
    [[nodiscard]] std::optional<double> takeIdleSeconds() override;
    [[nodiscard]] bool canTellIdleTime() const override;

    [[nodiscard]] std::optional<bool> isLocked() const override;
    [[nodiscard]] bool isPreparingForSleep() const override;
    [[nodiscard]] std::optional<bool> isActiveWindowFullscreen() override;

private:
    [[nodiscard]] ActivitySource *idleTimeSource() const;

    std::vector<std::unique_ptr<ActivitySource>> m_sources;
};
