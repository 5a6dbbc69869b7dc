#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <optional>

// A plain X client on the test's own display that reads what a person would see: the managed
// windows, their place, depth and window-manager state, the focus, the stacking order and the
// screen's pixels. It never changes another client's windows.
class X11Client
{
public:
    explicit X11Client(const QString &display);
    ~X11Client();

    X11Client(const X11Client &) = delete;
    X11Client &operator=(const X11Client &) = delete;

    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] QSize screenSize() const;

    // The windows the window manager manages (_NET_CLIENT_LIST), oldest first.
    [[nodiscard]] QList<xcb_window_t> clientWindows() const;
    // The same windows bottom to top (_NET_CLIENT_LIST_STACKING).
    [[nodiscard]] QList<xcb_window_t> stackingOrder() const;
    // Viewable unmanaged windows (popup menus), found among the root's children.
    [[nodiscard]] QList<xcb_window_t> viewableOverrideRedirectWindows() const;

    [[nodiscard]] std::optional<quint32> processId(xcb_window_t window) const;
    [[nodiscard]] QString title(xcb_window_t window) const;
    // The names of the atoms in an ATOM list property, such as _NET_WM_STATE.
    [[nodiscard]] QList<QByteArray> atomNames(xcb_window_t window, const char *property) const;
    [[nodiscard]] std::optional<quint32> cardinal(xcb_window_t window, const char *property) const;
    [[nodiscard]] std::optional<quint32> rootCardinal(const char *property) const;
    [[nodiscard]] std::optional<xcb_window_t> activeWindow() const;
    [[nodiscard]] bool hasWindowManager() const;
    [[nodiscard]] std::optional<QPoint> pointerPosition() const;

    // In root coordinates.
    [[nodiscard]] std::optional<QRect> geometry(xcb_window_t window) const;
    [[nodiscard]] int depth(xcb_window_t window) const;
    [[nodiscard]] bool isViewable(xcb_window_t window) const;

    // What the screen shows in `area` (root coordinates).
    [[nodiscard]] QImage grab(const QRect &area) const;
    [[nodiscard]] QImage grabScreen() const;

    // Gives the desktop a busy pattern, so that any opaque box drawn on it shows.
    void setPatternedBackground();
    [[nodiscard]] static QRgb backgroundPixel(int x, int y);

private:
    [[nodiscard]] xcb_atom_t atom(const char *name) const;
    [[nodiscard]] QList<quint32> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;

    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
};
