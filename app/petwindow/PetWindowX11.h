#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include <xcb/xcb.h>

#include <memory>
#include <optional>

class QImage;

// The X11 requests the pet window needs and Qt has no API for: showing on every desktop
// without a taskbar or pager entry, following the compositing manager, and the window's
// bounding and input shapes. Every request is fire-and-forget; a window manager that ignores
// one leaves the window as it was.
class PetWindowX11
{
public:
    // Absent when the application does not run on X11 (for example offscreen).
    [[nodiscard]] static std::unique_ptr<PetWindowX11> forApplication();

    explicit PetWindowX11(xcb_connection_t *connection);
    ~PetWindowX11();
    PetWindowX11(const PetWindowX11 &) = delete;
    PetWindowX11 &operator=(const PetWindowX11 &) = delete;

    // Call once the native window exists; finds its screen and starts following the
    // compositing manager of that screen.
    void attach(xcb_window_t window);

    // Who draws what a larger bounding shape uncovers: the X server asks with exposure events,
    // or the caller repaints it right after, so no exposure round trip is needed.
    enum class UncoveredArea
    {
        exposed,
        repaintedByCaller
    };

    // Before the window is mapped: the properties the window manager reads when it maps it.
    void setDesktopAndStateProperties() const;
    // Once it is mapped: the same wishes as messages to the root window, and no demand for
    // attention. Also after every raise, which a window manager may answer with that demand.
    void requestDesktopAndStates() const;

    // Where the X server has the window now: position on the root window and size, in pixels.
    [[nodiscard]] std::optional<QRect> windowGeometry() const;

    [[nodiscard]] bool isCompositorRunning() const;
    // When `event` tells that the compositing manager started or stopped: whether one runs now.
    [[nodiscard]] std::optional<bool> compositorChange(const xcb_generic_event_t *event) const;
    [[nodiscard]] bool isMapNotify(const xcb_generic_event_t *event) const;
    [[nodiscard]] bool isUnmapNotify(const xcb_generic_event_t *event) const;

    // Rectangles in window pixels. The input shape decides where the pointer reaches the
    // window; the bounding shape what of the window is shown at all (absent: all of it).
    void setInputShape(const QList<QRect> &rectangles) const;
    // A caller that repaints the uncovered area also sends the request with that repaint.
    void setBoundingShape(const std::optional<QRegion> &region, UncoveredArea uncovered = UncoveredArea::exposed) const;
    // Sends what is still buffered; nothing at all when the buffer is empty.
    void flush() const;

    // Whether the server keeps the window's pixels where the window manager's frame hides them,
    // so the frame following a larger bounding shape uncovers nothing to draw again. Only
    // wanted while the window is shaped: with a compositing manager it would add a copy.
    void setKeepsPixels(bool keeps) const;

    // A picture kept by the server at the window's depth, so showing it again is a copy there
    // rather than an upload. `image` is premultiplied ARGB at the window's pixels; absent when
    // the server's pixels are not laid out as Qt's (another byte order or pixel size).
    [[nodiscard]] std::optional<xcb_pixmap_t> createPixmap(const QImage &image) const;
    // Copies the whole of `pixmap` (of `size`) into the window at `at`, in window pixels.
    void copyPixmap(xcb_pixmap_t pixmap, QSize size, QPoint at) const;
    void freePixmap(xcb_pixmap_t pixmap) const;

    static constexpr quint32 kAllDesktops = 0xFFFFFFFF;

private:
    [[nodiscard]] xcb_atom_t internAtom(const char *name) const;
    void discard(xcb_void_cookie_t cookie) const;

    xcb_connection_t *m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_netWmDesktop = XCB_ATOM_NONE;
    xcb_atom_t m_netWmState = XCB_ATOM_NONE;
    xcb_atom_t m_netWmStateSkipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t m_netWmStateSkipPager = XCB_ATOM_NONE;
    xcb_atom_t m_netWmStateSticky = XCB_ATOM_NONE;
    xcb_atom_t m_netWmStateDemandsAttention = XCB_ATOM_NONE;
    xcb_atom_t m_compositorSelection = XCB_ATOM_NONE;
    // The window's depth, read when attaching; absent until then.
    std::optional<quint8> m_depth;
    // For copies onto the window, made with the first pixmap; it sends no exposure events.
    mutable xcb_gcontext_t m_copyContext = XCB_NONE;
    // The events Qt selected on the window, read when attaching.
    std::optional<quint32> m_eventMask;
    bool m_hasShape = false;
    bool m_hasXfixes = false;
    quint8 m_xfixesFirstEvent = 0;
    // Checked requests sent since the last one with a reply: bookkeeping of the connection,
    // not of what the window is, so const requests count too.
    mutable int m_uncollectedChecks = 0;
};
