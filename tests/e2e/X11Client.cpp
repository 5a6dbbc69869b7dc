/*
 * Queries an X server through xcb, with each request waiting for its reply before going on. The
 * constructor sets the connection and the screen, and the readers rest on both; a failed
 * connection or a missing reply turns into an empty, zero or nullopt result. Most window-manager
 * facts pass through atom() and cardinals(), while places, map states and pixels come from core X
 * requests. The patterned background and backgroundPixel() share one formula, so the colour
 * expected at a bare desktop pixel can be computed.
 */
#include "X11Client.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands out replies allocated with malloc, which the caller must release with free, not
// delete.
struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};

template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// A checkerboard of two colours that nothing the program draws uses, with a third colour every
// few cells, so no shift of the pattern can match itself.
constexpr int kPatternCell = 5;
// The third colour repeats every 4 columns and 3 rows and the checkerboard every 2 cells, so a
// tile of 12 cells, 12 * 5 = 60 pixels, holds whole periods of each and joins without a seam.
constexpr int kPatternSide = 4 * 3 * kPatternCell;

} // namespace

X11Client::X11Client(const QString &display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for. The
    // screen then stays null, and the destructor still releases the connection.
    if (xcb_connection_has_error(m_connection) != 0) {
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // xcb offers the screens only as an iterator, so it is stepped forward to the number taken
    // from the display name. If there are too few, m_screen ends up null.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    m_screen = screens.rem > 0 ? screens.data : nullptr;
}

X11Client::~X11Client()
{
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

// The screen is part of the test because the other methods read m_screen without checking it
// again.
bool X11Client::isConnected() const
{
    return m_connection != nullptr && xcb_connection_has_error(m_connection) == 0 && m_screen != nullptr;
}

QSize X11Client::screenSize() const
{
    return isConnected() ? QSize(m_screen->width_in_pixels, m_screen->height_in_pixels) : QSize();
}

// The 0 asks the server to create a name it does not know yet, so XCB_ATOM_NONE comes back only
// when there is no reply.
xcb_atom_t X11Client::atom(const char *name) const
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The common reader for lists of 32-bit values: windows, atoms and numbers. A dead connection, an
// absent property and one of another type all give an empty list, so callers cannot tell these
// apart. The limit of 4096 counts 32-bit units, so a longer list is cut there.
QList<quint32> X11Client::cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
{
    QList<quint32> values;
    if (!isConnected() || property == XCB_ATOM_NONE) {
        return values;
    }
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32) {
        return values;
    }
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int index = 0; index < count; ++index) {
        values.append(data[index]);
    }
    return values;
}

QList<xcb_window_t> X11Client::clientWindows() const
{
    if (!isConnected()) {
        return {};
    }
    return cardinals(m_screen->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
}

QList<xcb_window_t> X11Client::stackingOrder() const
{
    if (!isConnected()) {
        return {};
    }
    return cardinals(m_screen->root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
}

QList<xcb_window_t> X11Client::viewableOverrideRedirectWindows() const
{
    QList<xcb_window_t> windows;
    if (!isConnected()) {
        return windows;
    }
    // Override-redirect windows bypass the window manager and so are missing from its client list;
    // the root's children have to be searched instead.
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_screen->root), nullptr));
    if (!tree) {
        return windows;
    }
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[index]), nullptr));
        // A popup can vanish between the tree query and this one; its reply is then null and it is
        // skipped.
        if (attributes && attributes->override_redirect != 0 && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            windows.append(children[index]);
        }
    }
    return windows;
}

std::optional<quint32> X11Client::processId(xcb_window_t window) const
{
    return cardinal(window, "_NET_WM_PID");
}

QString X11Client::title(xcb_window_t window) const
{
    if (!isConnected()) {
        return {};
    }
    // The UTF-8 name is tried first, and the older WM_NAME only when it is missing, empty or of
    // another type.
    for (const auto &[name, type] : {std::pair {"_NET_WM_NAME", "UTF8_STRING"}, std::pair {"WM_NAME", "STRING"}}) {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), atom(type), 0, 1024), nullptr));
        if (reply && reply->format == 8 && xcb_get_property_value_length(reply.get()) > 0) {
            return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                xcb_get_property_value_length(reply.get()));
        }
    }
    return {};
}

QList<QByteArray> X11Client::atomNames(xcb_window_t window, const char *property) const
{
    QList<QByteArray> names;
    for (const quint32 value : cardinals(window, atom(property), XCB_ATOM_ATOM)) {
        const Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, value), nullptr));
        // An atom whose name cannot be fetched is left out, so the result can be shorter than the
        // property.
        if (reply) {
            names.append(QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get())));
        }
    }
    return names;
}

// Takes only the first value of the property; an absent property gives nullopt, which keeps it
// apart from a stored 0.
std::optional<quint32> X11Client::cardinal(xcb_window_t window, const char *property) const
{
    const QList<quint32> values = cardinals(window, atom(property), XCB_ATOM_CARDINAL);
    return values.isEmpty() ? std::nullopt : std::optional<quint32>(values.first());
}

std::optional<quint32> X11Client::rootCardinal(const char *property) const
{
    return isConnected() ? cardinal(m_screen->root, property) : std::nullopt;
}

std::optional<xcb_window_t> X11Client::activeWindow() const
{
    if (!isConnected()) {
        return std::nullopt;
    }
    const QList<quint32> values = cardinals(m_screen->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // A window manager can publish window 0 to say that nothing is active, which is reported like
    // a missing property.
    if (values.isEmpty() || values.first() == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    return values.first();
}

bool X11Client::hasWindowManager() const
{
    return isConnected() && !cardinals(m_screen->root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).isEmpty();
}

std::optional<QPoint> X11Client::pointerPosition() const
{
    if (!isConnected()) {
        return std::nullopt;
    }
    const Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_screen->root), nullptr));
    return reply ? std::optional<QPoint>(QPoint(reply->root_x, reply->root_y)) : std::nullopt;
}

std::optional<QRect> X11Client::geometry(xcb_window_t window) const
{
    if (!isConnected()) {
        return std::nullopt;
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    // The geometry reply places a window relative to its parent, which is often a frame added by
    // the window manager. Translating the window's own corner (0, 0) to the root gives its place
    // on the screen. Both replies are needed, since the size comes from the first.
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_screen->root, 0, 0), nullptr));
    if (!geometry || !origin) {
        return std::nullopt;
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// 0 stands for an unknown depth, when the window or the connection is gone.
int X11Client::depth(xcb_window_t window) const
{
    if (!isConnected()) {
        return 0;
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    return geometry ? geometry->depth : 0;
}

bool X11Client::isViewable(xcb_window_t window) const
{
    if (!isConnected()) {
        return false;
    }
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    // Viewable means that the window and its ancestors are mapped; a window mapped inside an
    // unmapped parent does not count, while one covered by others does.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

QImage X11Client::grab(const QRect &area) const
{
    // The server refuses an area that reaches outside the root, so it is clipped first. An area of
    // 50 x 30 at (-10, 20) becomes 40 x 30 at (0, 20): the image can be smaller than asked for,
    // and its first pixel is the clipped corner.
    const QRect bounded = area.intersected(QRect(QPoint(0, 0), screenSize()));
    if (!isConnected() || bounded.isEmpty()) {
        return {};
    }
    const Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, static_cast<int16_t>(bounded.x()),
            static_cast<int16_t>(bounded.y()), static_cast<uint16_t>(bounded.width()),
            static_cast<uint16_t>(bounded.height()), ~0U),
        nullptr));
    // A 24-bit screen keeps 32 bits a pixel, blue first, which is what RGB32 holds.
    const qsizetype rowBytes = static_cast<qsizetype>(bounded.width()) * 4;
    // Guards the row copies below: a reply with fewer bytes than 4 per pixel would be read past
    // its end.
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

QImage X11Client::grabScreen() const
{
    return grab(QRect(QPoint(0, 0), screenSize()));
}

// Pixel (7, 12) lies in column 1, row 2 and gets the third colour. Pixel (0, 0) has an even sum
// and gets the first checkerboard colour, and (5, 0), in column 1, the second.
QRgb X11Client::backgroundPixel(int x, int y)
{
    const int column = x / kPatternCell;
    const int row = y / kPatternCell;
    if ((column % 4 == 1) && (row % 3 == 2)) {
        return qRgb(30, 60, 200);
    }
    return ((column + row) % 2 == 0) ? qRgb(40, 120, 70) : qRgb(210, 60, 150);
}

void X11Client::setPatternedBackground()
{
    // The tile is sent as 24-bit data at 4 bytes a pixel, and a background pixmap must have the
    // root's depth, so other screens are left as they are.
    if (!isConnected() || m_screen->root_depth != 24) {
        return;
    }
    QImage tile(kPatternSide, kPatternSide, QImage::Format_RGB32);
    for (int y = 0; y < kPatternSide; ++y) {
        for (int x = 0; x < kPatternSide; ++x) {
            tile.setPixel(x, y, backgroundPixel(x, y));
        }
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    xcb_create_pixmap(m_connection, 24, pixmap, m_screen->root, kPatternSide, kPatternSide);
    const xcb_gcontext_t gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
    xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, kPatternSide, kPatternSide, 0, 0, 0, 24,
        static_cast<uint32_t>(tile.sizeInBytes()), tile.constBits());
    const uint32_t background = pixmap;
    xcb_change_window_attributes(m_connection, m_screen->root, XCB_CW_BACK_PIXMAP, &background);
    // Setting a background does not repaint what is already shown. Clearing does, and a width and
    // height of 0 reach to the window's far edges.
    xcb_clear_area(m_connection, 0, m_screen->root, 0, 0, 0, 0);
    xcb_free_gc(m_connection, gc);
    // The server keeps what it needs for the root's background, so the client's own id can be
    // released at once.
    xcb_free_pixmap(m_connection, pixmap);
    // The reply itself is unused. Waiting for it sends the queued requests and returns only after
    // the server has handled them, so a later grab() comes after the repaint.
    const Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}
