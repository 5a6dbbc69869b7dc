/*
 * Keeps one XCB connection and answers questions about windows, properties and pixels with
 * blocking requests, so each answer is the server's state at that moment. Property readers go
 * through values for 32-bit data or text for 8-bit data, and a lost connection, a vanished window
 * or a missing property comes back as an empty or absent result. Methods that change something
 * either just flush their requests or end with a round trip that proves the server has processed
 * them. Events are read only in windowManagerRoundTrip, and the compositor window is the only
 * member that changes after construction.
 */
#include "tests/support/X11Probe.h"

#include "tests/support/Eventually.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

// XCB allocates replies and events with malloc and leaves them to the caller, so they must go
// through free and not delete.
struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};

template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The server counts this length in 32-bit units, whatever the property's format, so one read
// returns at most 4096 * 4 = 16384 bytes and a longer value is cut there.
constexpr uint32_t kPropertyLongs = 4096;
constexpr int kRootDepth = 24;
// The high bit of an event's type marks one that a client sent.
constexpr uint8_t kEventTypeMask = 0x7f;

// A checkerboard of two colours that nothing the program draws uses, with a third colour every
// few cells, so no shift of the pattern can match itself.
constexpr int kPatternCell = 5;
// The third colour repeats every 4 columns and 3 rows, the checkerboard every 2 cells. 4 * 3 = 12
// cells is a multiple of all three, so the tile of 12 * 5 = 60 pixels joins its copies without a
// seam.
constexpr int kPatternSide = 4 * 3 * kPatternCell;

} // namespace

// xcb_connect returns an object even when it fails, so failure shows only in the error state.
// m_screen then stays null and isConnected() is false from the start.
X11Probe::X11Probe(const QString &display)
{
    const QByteArray name = display.toLocal8Bit();
    m_connection = xcb_connect(display.isEmpty() ? nullptr : name.constData(), &m_screenNumber);
    if (xcb_connection_has_error(m_connection) != 0) {
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The setup lists the screens in order and has no access by index, so the iterator steps to
    // the number that xcb_connect took from the display name. The screen found lies in memory
    // owned by the connection and is valid only until the disconnect.
    for (int index = 0; index < m_screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    m_screen = screens.rem > 0 ? screens.data : nullptr;
}

X11Probe::~X11Probe()
{
    if (isConnected() && m_compositorOwner != XCB_WINDOW_NONE) {
        xcb_destroy_window(m_connection, m_compositorOwner);
    }
    // A connection that failed still has to be released, so this tests the pointer and not
    // isConnected().
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

// The error state is read on each call because a connection can break at any time, for instance
// when the server ends; XCB never recovers it.
bool X11Probe::isConnected() const
{
    return m_connection != nullptr && xcb_connection_has_error(m_connection) == 0 && m_screen != nullptr;
}

// The size comes from the data sent at connection time, so a later change of resolution does not
// show here.
QSize X11Probe::screenSize() const
{
    return isConnected() ? QSize(m_screen->width_in_pixels, m_screen->height_in_pixels) : QSize();
}

xcb_window_t X11Probe::root() const
{
    return isConnected() ? m_screen->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// The 0 passed as only_if_exists makes the server create an unknown name, so XCB_ATOM_NONE means a
// failed request and not an unused name. Each call costs a round trip.
xcb_atom_t X11Probe::atom(const char *name) const
{
    if (!isConnected()) {
        return XCB_ATOM_NONE;
    }
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// An empty list stands for a lost connection, a missing property, a different type or format, or a
// property with no elements. When the type does not match, the server still replies, but with no
// data.
QList<quint32> X11Probe::values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
{
    QList<quint32> values;
    if (!isConnected() || property == XCB_ATOM_NONE) {
        return values;
    }
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, kPropertyLongs), nullptr));
    if (!reply || reply->format != 32) {
        return values;
    }
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: a list of three windows has 12, which gives 3 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int index = 0; index < count; ++index) {
        values.append(data[index]);
    }
    return values;
}

QList<quint32> X11Probe::property(xcb_window_t window, const char *name) const
{
    return values(window, atom(name), XCB_GET_PROPERTY_TYPE_ANY);
}

std::optional<quint32> X11Probe::cardinal(xcb_window_t window, const char *name) const
{
    const QList<quint32> found = values(window, atom(name), XCB_ATOM_CARDINAL);
    return found.isEmpty() ? std::nullopt : std::optional<quint32>(found.first());
}

std::optional<quint32> X11Probe::rootCardinal(const char *name) const
{
    return isConnected() ? cardinal(root(), name) : std::nullopt;
}

QList<QByteArray> X11Probe::atomNames(xcb_window_t window, const char *name) const
{
    QList<QByteArray> names;
    for (const quint32 value : values(window, atom(name), XCB_ATOM_ATOM)) {
        const Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, value), nullptr));
        if (reply) {
            // The name in the reply has no terminating null, so its length must be passed along.
            names.append(QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get())));
        }
    }
    return names;
}

bool X11Probe::hasState(xcb_window_t window, const char *state) const
{
    return property(window, "_NET_WM_STATE").contains(atom(state));
}

// Absent and empty differ here: a property that is not set has format 0 and gives nullopt, while
// an 8-bit property with no bytes, or one of another type than asked for, gives an empty array.
std::optional<QByteArray> X11Probe::text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
{
    if (!isConnected() || property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, kPropertyLongs), nullptr));
    if (!reply || reply->format != 8) {
        return std::nullopt;
    }
    return QByteArray(
        static_cast<const char *>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
}

std::optional<QByteArray> X11Probe::textProperty(xcb_window_t window, const char *name) const
{
    return text(window, atom(name), XCB_GET_PROPERTY_TYPE_ANY);
}

QString X11Probe::title(xcb_window_t window) const
{
    for (const auto &[name, type] : {std::pair {"_NET_WM_NAME", "UTF8_STRING"}, std::pair {"WM_NAME", "STRING"}}) {
        // Absent and empty are treated alike, so a window with an empty _NET_WM_NAME still falls
        // back to WM_NAME.
        const QByteArray value = text(window, atom(name), atom(type)).value_or(QByteArray());
        if (!value.isEmpty()) {
            return QString::fromUtf8(value);
        }
    }
    return {};
}

std::optional<quint32> X11Probe::processId(xcb_window_t window) const
{
    return cardinal(window, "_NET_WM_PID");
}

QList<xcb_window_t> X11Probe::clientWindows() const
{
    return values(root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
}

QList<xcb_window_t> X11Probe::stackingOrder() const
{
    return values(root(), atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
}

// The server lists the children from bottom to top, and the result keeps that order.
QList<xcb_window_t> X11Probe::viewableOverrideRedirectWindows() const
{
    QList<xcb_window_t> windows;
    if (!isConnected()) {
        return windows;
    }
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root()), nullptr));
    if (!tree) {
        return windows;
    }
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[index]), nullptr));
        // A window destroyed after the tree was read has no attributes reply and is skipped.
        // Popups come and go quickly, so this is a normal case.
        if (attributes && attributes->override_redirect != 0 && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            windows.append(children[index]);
        }
    }
    return windows;
}

std::optional<xcb_window_t> X11Probe::activeWindow() const
{
    const QList<quint32> active = values(root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // A window manager may write window 0 when nothing is active, which counts the same as a
    // missing property.
    if (active.isEmpty() || active.first() == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    return active.first();
}

bool X11Probe::hasWindowManager() const
{
    return !values(root(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).isEmpty();
}

std::optional<QPoint> X11Probe::pointerPosition() const
{
    if (!isConnected()) {
        return std::nullopt;
    }
    const Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, root()), nullptr));
    return reply ? std::optional<QPoint>(QPoint(reply->root_x, reply->root_y)) : std::nullopt;
}

// GetGeometry gives a position relative to the parent, which under a window manager is often a
// frame. The window's own (0, 0) is therefore translated to the root: a client at (4, 24) inside a
// frame at (100, 100) gives (104, 124). The size is the window's own, without its border or frame.
std::optional<QRect> X11Probe::geometry(xcb_window_t window) const
{
    if (!isConnected()) {
        return std::nullopt;
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, root(), 0, 0), nullptr));
    if (!geometry || !origin) {
        return std::nullopt;
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// 0 means that there was no reply.
int X11Probe::depth(xcb_window_t window) const
{
    if (!isConnected()) {
        return 0;
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    return geometry ? geometry->depth : 0;
}

bool X11Probe::isViewable(xcb_window_t window) const
{
    if (!isConnected()) {
        return false;
    }
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped frame does not count.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11Probe::isExposureSelected(xcb_window_t window) const
{
    if (!isConnected()) {
        return false;
    }
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    // all_event_masks joins the selections of all clients; your_event_mask would show only what
    // this probe selected.
    return attributes && (attributes->all_event_masks & XCB_EVENT_MASK_EXPOSURE) != 0;
}

std::optional<QRegion> X11Probe::shape(xcb_window_t window, xcb_shape_kind_t kind) const
{
    if (!isConnected()) {
        return std::nullopt;
    }
    const Reply<xcb_shape_query_extents_reply_t> extents(
        xcb_shape_query_extents_reply(m_connection, xcb_shape_query_extents(m_connection, window), nullptr));
    // The rectangles request also answers for an unshaped window, with its default rectangle, so
    // the extents are needed to tell the two apart. Only the bounding kind is tested: for another
    // kind, an unshaped window gives a region and not nullopt.
    if (!extents || (kind == XCB_SHAPE_SK_BOUNDING && !extents->bounding_shaped)) {
        return std::nullopt;
    }
    const Reply<xcb_shape_get_rectangles_reply_t> reply(
        xcb_shape_get_rectangles_reply(m_connection, xcb_shape_get_rectangles(m_connection, window, kind), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    // A shape without rectangles leaves this region empty, which is different from nullopt:
    // nothing of the window is then covered.
    QRegion region;
    const xcb_rectangle_t *rectangles = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int index = 0; index < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++index) {
        region += QRect(rectangles[index].x, rectangles[index].y, rectangles[index].width, rectangles[index].height);
    }
    return region;
}

QImage X11Probe::grab(const QRect &area) const
{
    // The server rejects an image request that reaches outside the root, so the area is cut first.
    // An area at (-10, 0) of 50x20 gives a 40x20 image whose first pixel is screen point (0, 0),
    // so a caller must not assume the size it asked for.
    const QRect bounded = area.intersected(QRect(QPoint(0, 0), screenSize()));
    if (!isConnected() || bounded.isEmpty()) {
        return {};
    }
    // Reading from the root includes the windows shown on top of it. The all-ones plane mask asks
    // for every bit of each pixel.
    const Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), static_cast<int16_t>(bounded.x()),
            static_cast<int16_t>(bounded.y()), static_cast<uint16_t>(bounded.width()),
            static_cast<uint16_t>(bounded.height()), ~0U),
        nullptr));
    // A 24-bit screen keeps 32 bits a pixel, blue first, which is what RGB32 holds.
    const qsizetype rowBytes = static_cast<qsizetype>(bounded.width()) * 4;
    // This also turns away screens with fewer bytes a pixel: 100x50 needs 400 * 50 = 20000 bytes,
    // and a 16-bit screen sends about half of that. Without the check the copy would read past the
    // reply.
    if (!reply || xcb_get_image_data_length(reply.get()) < rowBytes * bounded.height()) {
        return {};
    }
    QImage image(bounded.size(), QImage::Format_RGB32);
    const uint8_t *data = xcb_get_image_data(reply.get());
    for (int y = 0; y < bounded.height(); ++y) {
        std::memcpy(image.scanLine(y), data + rowBytes * y, static_cast<size_t>(rowBytes));
    }
    return image;
}

QImage X11Probe::grabScreen() const
{
    return grab(QRect(QPoint(0, 0), screenSize()));
}

// A point off the screen, or a failed grab, gives an invalid QColor.
QColor X11Probe::pixel(QPoint point) const
{
    const QImage image = grab(QRect(point, QSize(1, 1)));
    return image.isNull() ? QColor() : QColor(image.pixel(0, 0));
}

// Gives the colour setPatternedBackground paints at a root position, so a test can compare it with
// a grabbed pixel. (0, 0) is cell (0, 0), an even sum, so green; (5, 0) is cell (1, 0), an odd
// sum, so pink; (7, 12) is cell (1, 2), which takes the blue. Coordinates must not be negative,
// since the division rounds towards zero.
QRgb X11Probe::backgroundPixel(int x, int y)
{
    const int column = x / kPatternCell;
    const int row = y / kPatternCell;
    if ((column % 4 == 1) && (row % 3 == 2)) {
        return qRgb(30, 60, 200);
    }
    return ((column + row) % 2 == 0) ? qRgb(40, 120, 70) : qRgb(210, 60, 150);
}

void X11Probe::setPatternedBackground()
{
    // A background pixmap must have the root's depth, so a screen of another depth silently keeps
    // its desktop.
    if (!isConnected() || m_screen->root_depth != kRootDepth) {
        return;
    }
    QImage tile(kPatternSide, kPatternSide, QImage::Format_RGB32);
    for (int y = 0; y < kPatternSide; ++y) {
        for (int x = 0; x < kPatternSide; ++x) {
            tile.setPixel(x, y, backgroundPixel(x, y));
        }
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    xcb_create_pixmap(m_connection, kRootDepth, pixmap, root(), kPatternSide, kPatternSide);
    const xcb_gcontext_t gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
    // The tile takes 60 * 60 * 4 = 14400 bytes and goes out in one request. A much larger one
    // could pass the server's limit on request length and would have to be split.
    xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, kPatternSide, kPatternSide, 0, 0, 0, kRootDepth,
        static_cast<uint32_t>(tile.sizeInBytes()), tile.constBits());
    const uint32_t background = pixmap;
    xcb_change_window_attributes(m_connection, root(), XCB_CW_BACK_PIXMAP, &background);
    // Setting the background does not repaint anything by itself. A width and height of 0 reach to
    // the window's far edges, so this clears the whole root to the new pattern.
    xcb_clear_area(m_connection, 0, root(), 0, 0, 0, 0);
    xcb_free_gc(m_connection, gc);
    // The server keeps the pixmap's contents for as long as the root uses them, so the id can be
    // freed at once.
    xcb_free_pixmap(m_connection, pixmap);
    // The focus itself is of no interest. Requests of one connection are processed in order, so
    // this reply proves that the ones above are done.
    const Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void X11Probe::takeCompositorSelection()
{
    // A second call while the selection window exists does nothing, so there is at most one such
    // window to destroy.
    if (!isConnected() || m_compositorOwner != XCB_WINDOW_NONE) {
        return;
    }
    m_compositorOwner = xcb_generate_id(m_connection);
    // The window is never mapped and only serves as owner. An input-only window must have depth 0
    // and no border, and XCB_COPY_FROM_PARENT is 0.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_compositorOwner, root(), 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Each screen has its own selection: screen 0 gives "_NET_WM_CM_S0".
    const std::string name = "_NET_WM_CM_S" + std::to_string(m_screenNumber);
    xcb_set_selection_owner(m_connection, m_compositorOwner, atom(name.c_str()), XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}

void X11Probe::dropCompositorSelection()
{
    if (!isConnected() || m_compositorOwner == XCB_WINDOW_NONE) {
        return;
    }
    // Destroying the owner window makes the server clear the selection. Resetting the member in
    // the same step lets takeCompositorSelection work again and keeps the destructor from
    // destroying the window twice.
    xcb_destroy_window(m_connection, std::exchange(m_compositorOwner, XCB_WINDOW_NONE));
    xcb_flush(m_connection);
}

// The event goes straight to the window with an empty mask, which the server delivers to the
// client that created it. That program decides whether to close, so the window may still exist on
// return.
void X11Probe::requestClose(xcb_window_t window) const
{
    if (!isConnected()) {
        return;
    }
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(m_connection);
}

// True means that the connection held and the server has processed the request, not that the
// window has the new size: a window manager may intercept the request and apply it later or
// differently.
bool X11Probe::resize(xcb_window_t window, QSize size) const
{
    if (!isConnected()) {
        return false;
    }
    // The values must follow the order of the mask bits, so width comes before height.
    const quint32 values[] = {static_cast<quint32>(size.width()), static_cast<quint32>(size.height())};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    const Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return isConnected();
}

bool X11Probe::windowManagerRoundTrip(xcb_window_t window) const
{
    if (!isConnected()) {
        return false;
    }
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // This must come before the message, or the property change that answers it could be missed.
    // It replaces this client's own event mask on the window and leaves other clients' selections
    // alone.
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t states = atom("_NET_WM_STATE");
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = states;
    // 0 asks for removal, and the 1 below names a normal application as the source.
    message.data.data32[0] = 0;
    message.data.data32[1] = atom("_NET_WM_STATE_DEMANDS_ATTENTION");
    message.data.data32[3] = 1;
    // Window managers receive such requests through the root, by the substructure events they
    // select there; sent to the window itself, it would reach the program instead.
    xcb_send_event(m_connection, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&message));
    xcb_flush(m_connection);
    return eventually([&] {
        // Each pass empties the queue and drops unrelated events. A null event means that nothing
        // is waiting now, so the pass ends with false and eventually tries again.
        while (const Reply<xcb_generic_event_t> event {xcb_poll_for_event(m_connection)}) {
            if ((event->response_type & kEventTypeMask) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<const xcb_property_notify_event_t *>(event.get())->atom == states) {
                return true;
            }
        }
        return false;
    });
}
