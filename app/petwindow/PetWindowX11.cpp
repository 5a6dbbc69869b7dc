#include "app/petwindow/PetWindowX11.h"

#include <QGuiApplication>
#include <QImage>
#include <QSysInfo>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// _NET_WM_STATE actions and the source indication of a normal application.
constexpr quint32 kNetWmStateRemove = 0;
constexpr quint32 kNetWmStateAdd = 1;
constexpr quint32 kSourceApplication = 1;
constexpr quint8 kEventTypeMask = 0x7f;

template<typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template<typename Reply> ReplyPointer<Reply> owned(Reply *reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

// A checked request stays on the connection's list of pending replies until a later packet
// from the server passes it, and a void request that succeeds is answered by none: a pet that
// gets no events (asleep, say) would grow that list for as long as it runs, and every discard
// walks it. Every so many checks, a request that has a reply carries the list forward.
constexpr int kChecksPerCollection = 64;

template<typename Rectangles> std::vector<xcb_rectangle_t> toXcb(const Rectangles &rectangles)
{
    std::vector<xcb_rectangle_t> shape;
    shape.reserve(static_cast<std::size_t>(std::distance(rectangles.begin(), rectangles.end())));
    for (const QRect &rect : rectangles) {
        shape.push_back({static_cast<qint16>(rect.x()), static_cast<qint16>(rect.y()),
            static_cast<quint16>(rect.width()), static_cast<quint16>(rect.height())});
    }
    return shape;
}

} // namespace

std::unique_ptr<PetWindowX11> PetWindowX11::forApplication()
{
    const auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    return std::make_unique<PetWindowX11>(x11->connection());
}

PetWindowX11::PetWindowX11(xcb_connection_t *connection)
    : m_connection(connection)
{
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(m_connection, &xcb_shape_id);
    m_hasShape = shape != nullptr && shape->present;
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    // Every request goes out before the first reply is awaited: one round trip to the server
    // instead of one each, ahead of the pet's first picture.
    std::optional<xcb_xfixes_query_version_cookie_t> versionCookie;
    if (xfixes != nullptr && xfixes->present) {
        // A client states the version it speaks before using the extension.
        versionCookie = xcb_xfixes_query_version(m_connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
    }
    const std::array<xcb_atom_t *, 6> atoms {&m_netWmDesktop, &m_netWmState, &m_netWmStateSkipTaskbar,
        &m_netWmStateSkipPager, &m_netWmStateSticky, &m_netWmStateDemandsAttention};
    const std::array<const char *, 6> names {"_NET_WM_DESKTOP", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_DEMANDS_ATTENTION"};
    std::array<xcb_intern_atom_cookie_t, 6> atomCookies {};
    for (size_t i = 0; i < names.size(); ++i) {
        atomCookies[i] = xcb_intern_atom(m_connection, 0, static_cast<quint16>(std::strlen(names[i])), names[i]);
    }
    if (versionCookie) {
        auto version = owned(xcb_xfixes_query_version_reply(m_connection, *versionCookie, nullptr));
        m_hasXfixes = version != nullptr && version->major_version >= 1;
        m_xfixesFirstEvent = xfixes->first_event;
    }
    for (size_t i = 0; i < atoms.size(); ++i) {
        auto reply = owned(xcb_intern_atom_reply(m_connection, atomCookies[i], nullptr));
        *atoms[i] = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
}

PetWindowX11::~PetWindowX11()
{
    // The connection is Qt's and goes with the application.
    if (m_copyContext != XCB_NONE && qGuiApp != nullptr) {
        xcb_free_gc(m_connection, m_copyContext);
        xcb_flush(m_connection);
    }
}

void PetWindowX11::attach(xcb_window_t window)
{
    m_window = window;
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(m_connection, window);
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(m_connection, window);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(m_connection, window);
    auto attributes = owned(xcb_get_window_attributes_reply(m_connection, attributesCookie, nullptr));
    m_eventMask = attributes != nullptr ? std::optional<quint32>(attributes->your_event_mask) : std::nullopt;
    auto geometry = owned(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    m_depth = geometry != nullptr ? std::optional<quint8>(geometry->depth) : std::nullopt;
    auto tree = owned(xcb_query_tree_reply(m_connection, treeCookie, nullptr));
    if (tree == nullptr) {
        return;
    }
    m_root = tree->root;
    int screenNumber = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); roots.rem > 0;
         xcb_screen_next(&roots), ++screenNumber) {
        if (roots.data->root == m_root) {
            break;
        }
    }
    m_compositorSelection = internAtom(("_NET_WM_CM_S" + std::to_string(screenNumber)).c_str());
    if (m_hasXfixes && m_compositorSelection != XCB_ATOM_NONE) {
        discard(xcb_xfixes_select_selection_input_checked(m_connection, m_window, m_compositorSelection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE));
        xcb_flush(m_connection);
    }
}

void PetWindowX11::setDesktopAndStateProperties() const
{
    if (m_window == XCB_WINDOW_NONE) {
        return;
    }
    const quint32 desktop = kAllDesktops;
    discard(xcb_change_property_checked(
        m_connection, XCB_PROP_MODE_REPLACE, m_window, m_netWmDesktop, XCB_ATOM_CARDINAL, 32, 1, &desktop));

    // Keep whatever states are there already (Qt adds "above" for a stay-on-top window), but
    // an attention request left from an earlier show.
    std::vector<xcb_atom_t> states;
    auto reply = owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_window, m_netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply != nullptr && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        std::remove_copy(atoms, atoms + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t),
            std::back_inserter(states), m_netWmStateDemandsAttention);
    }
    for (const xcb_atom_t wanted : {m_netWmStateSkipTaskbar, m_netWmStateSkipPager, m_netWmStateSticky}) {
        if (std::find(states.cbegin(), states.cend(), wanted) == states.cend()) {
            states.push_back(wanted);
        }
    }
    discard(xcb_change_property_checked(m_connection, XCB_PROP_MODE_REPLACE, m_window, m_netWmState, XCB_ATOM_ATOM, 32,
        static_cast<quint32>(states.size()), states.data()));
    xcb_flush(m_connection);
}

void PetWindowX11::requestDesktopAndStates() const
{
    if (m_window == XCB_WINDOW_NONE || m_root == XCB_WINDOW_NONE) {
        return;
    }
    const auto send = [this](xcb_atom_t type, std::array<quint32, 5> data) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = type;
        for (std::size_t i = 0; i < data.size(); ++i) {
            message.data.data32[i] = data[i];
        }
        discard(xcb_send_event_checked(m_connection, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&message)));
    };
    send(m_netWmDesktop, {kAllDesktops, kSourceApplication, 0, 0, 0});
    send(m_netWmState, {kNetWmStateAdd, m_netWmStateSkipTaskbar, m_netWmStateSkipPager, kSourceApplication, 0});
    // Some window managers (xfwm4) read "every desktop" only from the sticky state and put
    // the window on their last desktop otherwise.
    send(m_netWmState, {kNetWmStateAdd, m_netWmStateSticky, 0, kSourceApplication, 0});
    // The pet is shown without being activated (a user time of 0) and raised with no fresh user
    // time. A window manager with focus stealing prevention (kwin) refuses both and, for a
    // window of an ordinary type, marks it as demanding attention instead; a pet that merely
    // appears asks for none, so the mark is withdrawn.
    send(m_netWmState, {kNetWmStateRemove, m_netWmStateDemandsAttention, 0, kSourceApplication, 0});
    xcb_flush(m_connection);
}

std::optional<QRect> PetWindowX11::windowGeometry() const
{
    if (m_window == XCB_WINDOW_NONE || m_root == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(m_connection, m_window);
    const xcb_translate_coordinates_cookie_t originCookie
        = xcb_translate_coordinates(m_connection, m_window, m_root, 0, 0);
    auto geometry = owned(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    auto origin = owned(xcb_translate_coordinates_reply(m_connection, originCookie, nullptr));
    if (geometry == nullptr || origin == nullptr) {
        return std::nullopt;
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

bool PetWindowX11::isCompositorRunning() const
{
    if (m_compositorSelection == XCB_ATOM_NONE) {
        return false;
    }
    auto reply = owned(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_compositorSelection), nullptr));
    return reply != nullptr && reply->owner != XCB_WINDOW_NONE;
}

std::optional<bool> PetWindowX11::compositorChange(const xcb_generic_event_t *event) const
{
    if (!m_hasXfixes || (event->response_type & kEventTypeMask) != m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        return std::nullopt;
    }
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notify->window != m_window || notify->selection != m_compositorSelection) {
        return std::nullopt;
    }
    return notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_WINDOW_NONE;
}

bool PetWindowX11::isMapNotify(const xcb_generic_event_t *event) const
{
    if ((event->response_type & kEventTypeMask) != XCB_MAP_NOTIFY) {
        return false;
    }
    return reinterpret_cast<const xcb_map_notify_event_t *>(event)->window == m_window;
}

bool PetWindowX11::isUnmapNotify(const xcb_generic_event_t *event) const
{
    if ((event->response_type & kEventTypeMask) != XCB_UNMAP_NOTIFY) {
        return false;
    }
    return reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window == m_window;
}

void PetWindowX11::setInputShape(const QList<QRect> &rectangles) const
{
    if (!m_hasShape || m_window == XCB_WINDOW_NONE) {
        return;
    }
    const std::vector<xcb_rectangle_t> shape = toXcb(rectangles);
    discard(xcb_shape_rectangles_checked(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
        m_window, 0, 0, static_cast<quint32>(shape.size()), shape.data()));
    xcb_flush(m_connection);
}

void PetWindowX11::setBoundingShape(const std::optional<QRegion> &region, UncoveredArea uncovered) const
{
    if (!m_hasShape || m_window == XCB_WINDOW_NONE) {
        return;
    }
    if (!region) {
        discard(xcb_shape_mask_checked(
            m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, m_window, 0, 0, XCB_PIXMAP_NONE));
        xcb_flush(m_connection);
        return;
    }
    // Exposure events are generated while the server handles the shape request, so
    // deselecting them around it alone drops those of this change and no others.
    const bool repaintedByCaller = uncovered == UncoveredArea::repaintedByCaller;
    const bool quiet = repaintedByCaller && m_eventMask.has_value() && (*m_eventMask & XCB_EVENT_MASK_EXPOSURE) != 0;
    if (quiet) {
        const quint32 withoutExposure = *m_eventMask & ~static_cast<quint32>(XCB_EVENT_MASK_EXPOSURE);
        discard(xcb_change_window_attributes_checked(m_connection, m_window, XCB_CW_EVENT_MASK, &withoutExposure));
    }
    const std::vector<xcb_rectangle_t> shape = toXcb(*region);
    discard(xcb_shape_rectangles_checked(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
        XCB_CLIP_ORDERING_YX_BANDED, m_window, 0, 0, static_cast<quint32>(shape.size()), shape.data()));
    if (quiet) {
        discard(xcb_change_window_attributes_checked(m_connection, m_window, XCB_CW_EVENT_MASK, &*m_eventMask));
    }
    // The caller's repaint follows at once and its flush sends all of it in one write.
    if (!repaintedByCaller) {
        xcb_flush(m_connection);
    }
}

void PetWindowX11::flush() const
{
    xcb_flush(m_connection);
}

void PetWindowX11::setKeepsPixels(bool keeps) const
{
    if (m_window == XCB_WINDOW_NONE) {
        return;
    }
    const quint32 backingStore = keeps ? XCB_BACKING_STORE_ALWAYS : XCB_BACKING_STORE_NOT_USEFUL;
    discard(xcb_change_window_attributes_checked(m_connection, m_window, XCB_CW_BACKING_STORE, &backingStore));
    xcb_flush(m_connection);
}

std::optional<xcb_pixmap_t> PetWindowX11::createPixmap(const QImage &image) const
{
    if (m_window == XCB_WINDOW_NONE || !m_depth || image.isNull()
        || image.format() != QImage::Format_ARGB32_Premultiplied) {
        return std::nullopt;
    }
    // Qt's pixels are 32-bit words in the host's order; the server must read them the same way.
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const quint8 hostOrder
        = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != hostOrder) {
        return std::nullopt;
    }
    bool wordPixels = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == *m_depth) {
            wordPixels = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
        }
    }
    if (!wordPixels) {
        return std::nullopt;
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    discard(xcb_create_pixmap_checked(m_connection, *m_depth, pixmap, m_window, static_cast<quint16>(image.width()),
        static_cast<quint16>(image.height())));
    if (m_copyContext == XCB_NONE) {
        m_copyContext = xcb_generate_id(m_connection);
        const quint32 noExposures = 0;
        discard(xcb_create_gc_checked(m_connection, m_copyContext, pixmap, XCB_GC_GRAPHICS_EXPOSURES, &noExposures));
    }
    // Sent in bands that each fit one request.
    constexpr std::size_t kPutImageHeaderBytes = 24;
    const std::size_t maximumBytes = std::size_t {xcb_get_maximum_request_length(m_connection)} * 4;
    const auto lineBytes = static_cast<std::size_t>(image.bytesPerLine());
    const int bandLines = std::max(1, static_cast<int>((maximumBytes - kPutImageHeaderBytes) / lineBytes));
    for (int top = 0; top < image.height(); top += bandLines) {
        const int lines = std::min(bandLines, image.height() - top);
        discard(xcb_put_image_checked(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_copyContext,
            static_cast<quint16>(image.width()), static_cast<quint16>(lines), 0, static_cast<qint16>(top), 0, *m_depth,
            static_cast<quint32>(lineBytes * static_cast<std::size_t>(lines)), image.constScanLine(top)));
    }
    return pixmap;
}

void PetWindowX11::copyPixmap(xcb_pixmap_t pixmap, QSize size, QPoint at) const
{
    if (m_window == XCB_WINDOW_NONE || m_copyContext == XCB_NONE) {
        return;
    }
    discard(xcb_copy_area_checked(m_connection, pixmap, m_window, m_copyContext, 0, 0, static_cast<qint16>(at.x()),
        static_cast<qint16>(at.y()), static_cast<quint16>(size.width()), static_cast<quint16>(size.height())));
}

void PetWindowX11::freePixmap(xcb_pixmap_t pixmap) const
{
    discard(xcb_free_pixmap_checked(m_connection, pixmap));
}

void PetWindowX11::discard(xcb_void_cookie_t cookie) const
{
    // Sent checked and the outcome dropped: an error (a window manager that went away, a
    // window already destroyed) is ignored instead of reaching Qt's error log.
    xcb_discard_reply(m_connection, cookie.sequence);
    if (++m_uncollectedChecks >= kChecksPerCollection) {
        m_uncollectedChecks = 0;
        xcb_discard_reply(m_connection, xcb_get_input_focus(m_connection).sequence);
    }
}

xcb_atom_t PetWindowX11::internAtom(const char *name) const
{
    auto reply = owned(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<quint16>(std::strlen(name)), name), nullptr));
    return reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}
