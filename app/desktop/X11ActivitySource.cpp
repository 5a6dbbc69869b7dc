/*
 * Reads user activity from an X server over XCB. The constructor finds the root window, checks for
 * the screen saver extension and looks up atoms; an unusable connection is stored as null, after
 * which queries give no value. Idle time is a split request: requestIdleTime() sends it,
 * collectReply() polls for the answer and takeIdleSeconds() hands it over, with m_pendingRequest
 * and m_idleSeconds holding the state between calls. isActiveWindowFullscreen() instead waits for
 * its replies.
 */
#include "app/desktop/X11ActivitySource.h"

#include <QGuiApplication>

#include <xcb/screensaver.h>
#include <xcb/xcbext.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// XCB allocates replies with malloc, so they are released with free, not delete.
template<typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template<typename Reply> ReplyPointer<Reply> owned(Reply *reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

constexpr double kMillisecondsPerSecond = 1000.0;

} // namespace

std::unique_ptr<X11ActivitySource> X11ActivitySource::forApplication()
{
    const auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    return std::make_unique<X11ActivitySource>(x11->connection());
}

X11ActivitySource::X11ActivitySource(xcb_connection_t *connection)
    : m_connection(connection)
{
    if (m_connection == nullptr || xcb_connection_has_error(m_connection) != 0) {
        m_connection = nullptr;
        return;
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    if (screens.rem == 0) {
        m_connection = nullptr;
        return;
    }
    m_root = screens.data->root;
    // This data belongs to XCB's own cache, so unlike the replies below it must not be freed.
    const xcb_query_extension_reply_t *screenSaver = xcb_get_extension_data(m_connection, &xcb_screensaver_id);
    m_hasScreenSaver = screenSaver != nullptr && screenSaver->present != 0;

    // All three asked at once, so construction costs one round trip.
    const std::array<const char *, 3> names {"_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"};
    std::array<xcb_intern_atom_cookie_t, 3> cookies {};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The argument 1 asks for existing atoms only: a name nobody has interned gives
        // XCB_ATOM_NONE instead of a new atom.
        cookies[i] = xcb_intern_atom(m_connection, 1, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    }
    std::array<xcb_atom_t *, 3> atoms {&m_netActiveWindow, &m_netWmState, &m_netWmStateFullscreen};
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto reply = owned(xcb_intern_atom_reply(m_connection, cookies[i], nullptr));
        *atoms[i] = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
}

X11ActivitySource::~X11ActivitySource()
{
    // Nobody will collect this reply any more; discarding it keeps it from staying queued on the
    // connection, which lives on.
    if (m_pendingRequest && isUsable()) {
        xcb_discard_reply(m_connection, *m_pendingRequest);
    }
}

bool X11ActivitySource::isUsable() const
{
    return m_connection != nullptr && xcb_connection_has_error(m_connection) == 0;
}

bool X11ActivitySource::canTellIdleTime() const
{
    return m_hasScreenSaver && isUsable();
}

void X11ActivitySource::requestIdleTime()
{
    if (!canTellIdleTime()) {
        return;
    }
    // Collecting first makes room for a new request. At most one is in flight, and a value not yet
    // taken also holds back the next.
    collectReply();
    if (m_pendingRequest || m_idleSeconds) {
        return;
    }
    m_pendingRequest = xcb_screensaver_query_info(m_connection, m_root).sequence;
    // Polling does not send buffered requests, so without the flush the query could stay in XCB's
    // output buffer.
    xcb_flush(m_connection);
}

std::optional<double> X11ActivitySource::takeIdleSeconds()
{
    if (isUsable()) {
        collectReply();
    }
    // The exchange empties the field, so each measurement is given out once and requestIdleTime()
    // can ask again.
    return std::exchange(m_idleSeconds, std::nullopt);
}

void X11ActivitySource::collectReply()
{
    if (!m_pendingRequest) {
        return;
    }
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    // Never waits: a reply not read yet is looked for again in the next cycle.
    if (xcb_poll_for_reply(m_connection, *m_pendingRequest, &reply, &error) == 0) {
        return;
    }
    // The request is finished even if it brought an error; keeping its number would block every
    // later request.
    m_pendingRequest.reset();
    std::free(error);
    auto info = owned(static_cast<xcb_screensaver_query_info_reply_t *>(reply));
    if (info != nullptr) {
        // A reading of 2500 ms becomes 2.5 seconds.
        m_idleSeconds = static_cast<double>(info->ms_since_user_input) / kMillisecondsPerSecond;
    }
}

// No value means the question cannot be answered; false also covers having no active window or no
// readable state for it.
std::optional<bool> X11ActivitySource::isActiveWindowFullscreen()
{
    if (!isUsable() || m_netActiveWindow == XCB_ATOM_NONE || m_netWmState == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    auto active = owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, m_netActiveWindow, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // A window manager without the property cannot say which window is active.
    if (active == nullptr || active->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // Type, format and length are checked before the cast below, since a property holds whatever
    // its writer put there.
    if (active->type != XCB_ATOM_WINDOW || active->format != 32
        || xcb_get_property_value_length(active.get()) < static_cast<int>(sizeof(xcb_window_t))) {
        return false;
    }
    const xcb_window_t window = *static_cast<const xcb_window_t *>(xcb_get_property_value(active.get()));
    if (window == XCB_WINDOW_NONE) {
        return false;
    }
    // The window may have closed since the first reply; the server then answers with an error, the
    // reply is null and the result is false. The 64 counts 32-bit units, so at most 64 states are
    // read.
    auto state = owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, m_netWmState, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (state == nullptr || state->type != XCB_ATOM_ATOM || state->format != 32) {
        return false;
    }
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(state.get()));
    // The length is in bytes: 12 bytes hold three atoms of four bytes.
    const int count = xcb_get_property_value_length(state.get()) / static_cast<int>(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == m_netWmStateFullscreen) {
            return true;
        }
    }
    return false;
}
