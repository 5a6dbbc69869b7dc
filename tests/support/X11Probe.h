#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <optional>

// A plain X client of its own beside the program under test: it sees the windows as the window
// manager and other programs see them (the managed windows, their place, depth, properties and
// shapes, the focus, the stacking order and the screen's pixels). It changes no other client's
// windows; it only sends what another program could (a close request, a window-manager round
// trip) and may stand in for a compositing manager or paint the desktop.
class X11Probe
{
public:
    // An empty display name is the one in $DISPLAY.
    explicit X11Probe(const QString &display = QString());
    ~X11Probe();

    X11Probe(const X11Probe &) = delete;
    X11Probe &operator=(const X11Probe &) = delete;

    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] QSize screenSize() const;

    [[nodiscard]] xcb_atom_t atom(const char *name) const;
    // The 32-bit values of a property of any type (cardinals, atoms, windows).
    [[nodiscard]] QList<quint32> property(xcb_window_t window, const char *name) const;
    [[nodiscard]] std::optional<quint32> cardinal(xcb_window_t window, const char *name) const;
    [[nodiscard]] std::optional<quint32> rootCardinal(const char *name) const;
    // The names of the atoms in an ATOM list property, such as _NET_WM_STATE.
    [[nodiscard]] QList<QByteArray> atomNames(xcb_window_t window, const char *name) const;
    [[nodiscard]] bool hasState(xcb_window_t window, const char *state) const;
    // An 8-bit text property (WM_NAME, _NET_WM_NAME) of any type; absent when it is not set.
    [[nodiscard]] std::optional<QByteArray> textProperty(xcb_window_t window, const char *name) const;
    // _NET_WM_NAME, else WM_NAME.
    [[nodiscard]] QString title(xcb_window_t window) const;
    [[nodiscard]] std::optional<quint32> processId(xcb_window_t window) const;

    // The windows the window manager manages (_NET_CLIENT_LIST), oldest first.
    [[nodiscard]] QList<xcb_window_t> clientWindows() const;
    // The same windows bottom to top (_NET_CLIENT_LIST_STACKING).
    [[nodiscard]] QList<xcb_window_t> stackingOrder() const;
    // Viewable unmanaged windows (popup menus), found among the root's children.
    [[nodiscard]] QList<xcb_window_t> viewableOverrideRedirectWindows() const;
    [[nodiscard]] std::optional<xcb_window_t> activeWindow() const;
    [[nodiscard]] bool hasWindowManager() const;
    [[nodiscard]] std::optional<QPoint> pointerPosition() const;

    // In root coordinates.
    [[nodiscard]] std::optional<QRect> geometry(xcb_window_t window) const;
    [[nodiscard]] int depth(xcb_window_t window) const;
    [[nodiscard]] bool isViewable(xcb_window_t window) const;
    // Whether some client still asks for the window's exposure events (Qt does, to redraw).
    [[nodiscard]] bool isExposureSelected(xcb_window_t window) const;
    // The shape of `kind` as one region, in window pixels; absent when the window has no
    // bounding shape (it is then the whole window).
    [[nodiscard]] std::optional<QRegion> shape(xcb_window_t window, xcb_shape_kind_t kind) const;

    // What the screen shows in `area` or at `point` (root coordinates).
    [[nodiscard]] QImage grab(const QRect &area) const;
    [[nodiscard]] QImage grabScreen() const;
    [[nodiscard]] QColor pixel(QPoint point) const;

    // Gives the desktop a busy pattern, so that any opaque box drawn on it shows.
    void setPatternedBackground();
    [[nodiscard]] static QRgb backgroundPixel(int x, int y);

    // Stands in for a compositing manager starting and stopping: the selection is what a
    // program watches to know whether one runs.
    void takeCompositorSelection();
    void dropCompositorSelection();

    // Asks the window manager to close the window, as its close shortcut would.
    void requestClose(xcb_window_t window) const;
    // Resizes the window, as any other program may; the server has the request on return.
    [[nodiscard]] bool resize(xcb_window_t window, QSize size) const;
    // Waits until the window manager has handled everything sent before: asked to remove a
    // state the window does not have, it writes the window's states again, after the requests
    // that came first.
    [[nodiscard]] bool windowManagerRoundTrip(xcb_window_t window) const;

private:
    [[nodiscard]] QList<quint32> values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
    [[nodiscard]] std::optional<QByteArray> text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
    [[nodiscard]] xcb_window_t root() const;

    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    int m_screenNumber = 0;
    xcb_window_t m_compositorOwner = XCB_WINDOW_NONE;
};
