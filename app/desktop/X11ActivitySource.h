#pragma once

#include "app/desktop/ActivitySource.h"

#include <xcb/xcb.h>

#include <memory>
#include <optional>

// The X server's word on the user: the time since the last input from the MIT-SCREEN-SAVER
// extension, and whether the active window (_NET_ACTIVE_WINDOW) is fullscreen. Under a Wayland
// compositor this sees only what passes through XWayland. The idle time is asked for without
// waiting and its reply collected in a later cycle; the X server knows nothing of locking.
class X11ActivitySource : public ActivitySource
{
public:
    // Absent when the application does not run on X11 (for example offscreen).
    [[nodiscard]] static std::unique_ptr<X11ActivitySource> forApplication();

    // The connection stays the caller's and must outlive this object.
    explicit X11ActivitySource(xcb_connection_t *connection);
    ~X11ActivitySource() override;

    X11ActivitySource(const X11ActivitySource &) = delete;
    X11ActivitySource &operator=(const X11ActivitySource &) = delete;

    void requestIdleTime() override;
    [[nodiscard]] std::optional<double> takeIdleSeconds() override;
    [[nodiscard]] bool canTellIdleTime() const override;

    [[nodiscard]] std::optional<bool> isLocked() const override { return std::nullopt; }
    [[nodiscard]] bool isPreparingForSleep() const override { return false; }

    [[nodiscard]] std::optional<bool> isActiveWindowFullscreen() override;

private:
    [[nodiscard]] bool isUsable() const;
    void collectReply();

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    bool m_hasScreenSaver = false;
    xcb_atom_t m_netActiveWindow = XCB_ATOM_NONE;
    xcb_atom_t m_netWmState = XCB_ATOM_NONE;
    xcb_atom_t m_netWmStateFullscreen = XCB_ATOM_NONE;
    std::optional<unsigned int> m_pendingRequest;
    std::optional<double> m_idleSeconds;
};
